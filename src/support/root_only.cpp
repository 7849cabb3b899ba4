#include "support/root_only.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Why the directory `dir` may let another account swap what lies in it, or nullptr.
const char* DirFault(const std::string& dir, bool stickyCounts) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        return "a directory on its path cannot be examined";
    }
    if (S_ISLNK(st.st_mode)) {
        return "its path goes through a link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "a name on its path is not a directory";
    }
    if (st.st_uid != ::geteuid()) {
        return "a directory on its path belongs to another account";
    }
    // In a sticky directory others may add names but not take or rename root's.
    if ((st.st_mode & kWritableByOthers) != 0 && !(stickyCounts && (st.st_mode & S_ISVTX) != 0)) {
        return "a directory on its path is writable by other accounts";
    }
    return nullptr;
}

// Checks "/" and every directory of `path` up to (not including) its last name.
const char* ParentsFault(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return "its path is not absolute";
    }
    if (const char* fault = DirFault("/", true)) {
        return fault;
    }
    for (size_t start = 1, slash; (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string name = path.substr(start, slash - start);
        if (name == "." || name == "..") {
            return "its path holds . or ..";
        }
        const char* fault = name.empty() ? nullptr : DirFault(path.substr(0, slash), true);
        if (fault != nullptr) {
            return fault;
        }
    }
    return nullptr;
}

std::string WithoutTrailingSlashes(const char* path) {
    std::string p(path != nullptr ? path : "");
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

}  // namespace

const char* UPDATE_RootOnlyFileFault(const char* path) {
    const std::string p = WithoutTrailingSlashes(path);
    if (const char* fault = ParentsFault(p)) {
        return fault;
    }
    const std::string last = p.substr(p.rfind('/') + 1);
    if (last.empty() || last == "." || last == "..") {
        return "its path names no file";
    }
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
        return "it cannot be examined";
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a link";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to another account";
    }
    if ((st.st_mode & kWritableByOthers) != 0) {
        return "it is writable by other accounts";
    }
    return nullptr;
}

const char* UPDATE_RootOnlyDirFault(const char* path) {
    const std::string p = WithoutTrailingSlashes(path);
    if (const char* fault = ParentsFault(p + "/")) {
        return fault;
    }
    return DirFault(p, false);
}

int UPDATE_RamFsType(const char* path, unsigned long* type) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0) {
        return -1;
    }
    // f_type is signed on some targets; the magic numbers are compared as 32-bit values.
    *type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    return *type == UPDATE_TMPFS_MAGIC || *type == UPDATE_RAMFS_MAGIC ? 1 : 0;
}
