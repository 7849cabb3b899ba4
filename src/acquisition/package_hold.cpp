#include "acquisition/package_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "acquisition/remote_fetch.h"
#include "shared/package_format.h"
#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/package_file.h"
#include "support/root_only.h"

namespace {

std::string DirectoryOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return ".";
    }
    return slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
}

// Why the package cannot be read in place for the whole run, or nullptr.
const char* CopyReason(const char* path) {
    if (const char* fault = UPDATE_RootOnlyFileFault(path)) {
        return fault;
    }
    // The tool's own download or copy: already the one file.
    if (std::strcmp(path, PATH_PACKAGE) == 0) {
        return nullptr;
    }
    unsigned long type = 0;
    if (UPDATE_RamFsType(path, &type) != 1) {
        return "it is not on a RAM file system";
    }
    // The handover gives the package a second name beside it.
    if (::access(DirectoryOf(path).c_str(), W_OK) != 0) {
        return "its directory is not writable";
    }
    return nullptr;
}

// Room in /tmp for `bytes` more, or the room there is.
bool TmpHasRoom(unsigned long long bytes, unsigned long long* avail) {
    struct statvfs vfs {};
    if (::statvfs("/tmp", &vfs) != 0) {
        *avail = 0;
        return false;
    }
    *avail = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    return *avail >= bytes;
}

// Copies `length` bytes from `in` to `out`. 0, or -1 with errno set.
int CopyBytes(int in, int out, unsigned long long length) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[PACKAGE_CHUNK_SIZE]);
    if (!buf) {
        errno = ENOMEM;
        return -1;
    }
    for (unsigned long long done = 0; done < length;) {
        const size_t want =
            static_cast<size_t>(std::min<unsigned long long>(PACKAGE_CHUNK_SIZE, length - done));
        const ssize_t got = UPDATE_ReadFull(in, buf.get(), want);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;  // shorter than it was: the checks find what the copy holds
        }
        if (UPDATE_WriteFull(out, buf.get(), static_cast<size_t>(got)) != 0) {
            return -1;
        }
        done += static_cast<unsigned long long>(got);
    }
    return 0;
}

int CopyToTmp(const char* path) {
    // Without blocking, so that a fifo under the name cannot hold the run.
    UniqueFd in(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        UPDATE_ReportUnopenedPackage(path, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        UPDATE_LOG_CAUSE("package %s is not a regular file\n", path);
        return -1;
    }
    const auto size = static_cast<unsigned long long>(st.st_size);
    unsigned long long avail = 0;
    if (!TmpHasRoom(size, &avail)) {
        UPDATE_LOG_CAUSE(
            "package refused before any write: /tmp has %llu bytes free, its copy of %s needs "
            "%llu\n",
            avail, path, size);
        return -1;
    }
    // A package at /tmp/Program.bin that is not root's: read through the descriptor
    // while the name gets a fresh file.
    UniqueFd out(UPDATE_CreatePackageFile());
    if (!out.valid() || CopyBytes(in.get(), out.get(), size) != 0 || ::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(PATH_PACKAGE);
        UPDATE_LOG_CAUSE("package refused before any write: it cannot be copied to %s, error: %s\n",
                         PATH_PACKAGE, std::strerror(err));
        return -1;
    }
    return 0;
}

}  // namespace

int UPDATE_HoldPackage(char* localPath, size_t size) {
    const char* reason = CopyReason(localPath);
    if (reason == nullptr) {
        UPDATE_LOG_FILE("package %s is read in place: only root can change it\n", localPath);
        return 0;
    }
    UPDATE_LOG_FILE("package %s is copied to %s first: %s\n", localPath, PATH_PACKAGE, reason);
    if (CopyToTmp(localPath) != 0) {
        return -1;
    }
    std::snprintf(localPath, size, "%s", PATH_PACKAGE);
    return 1;
}
