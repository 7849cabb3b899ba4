/*
 * Opens, creates and checks files by owner, type and write permission. CreateFresh is the common
 * path for new files: it removes the name, creates exclusively, then sets the mode.
 * UPDATE_OpenOwnFile falls back to it when the existing file fails the checks, and the copy and
 * disarm functions reach it through the create and prepare calls.
 */
#include "support/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_io.h"

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Any group or other write bit disqualifies a file: 0644 passes, 0664 does not. With a stat from
// lstat, a link fails the regular-file test.
bool IsOwn(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & kWritableByOthers) == 0;
}

// A directory under the name stays: the creation then fails, as it would have before.
int RemoveName(const char* path) {
    // A name that is already absent counts as removed.
    return ::unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

int CreateFresh(const char* path, mode_t mode, int flags) {
    if (RemoveName(path) != 0) {
        return -1;
    }
    // Another account may take the name again between the removal and the creation:
    // then the exclusive creation fails, and nothing of theirs is used.
    UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, 0600));
    // The umask can take bits from the mode given to open, so fchmod sets `mode` exactly, on the
    // descriptor and not on the name.
    if (!fd.valid() || ::fchmod(fd.get(), mode) != 0) {
        return -1;
    }
    return fd.release();
}

}  // namespace

int UPDATE_CreateOwnFile(const char* path, mode_t mode) {
    return CreateFresh(path, mode, 0);
}

int UPDATE_PrepareOwnFile(const char* path, mode_t mode) {
    int fd = UPDATE_CreateOwnFile(path, mode);
    if (fd < 0) {
        return -1;
    }
    return ::close(fd);
}

int UPDATE_OpenOwnFile(const char* path, int flags, mode_t mode) {
    // O_TRUNC is held back until the checks have passed; otherwise the open itself could empty a
    // file that is then rejected.
    UniqueFd fd(::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (flags & ~O_TRUNC)));
    struct stat st;
    // A second name could be another file's, which the write would change too.
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && IsOwn(st) && st.st_nlink == 1) {
        if ((flags & O_TRUNC) != 0 && ::ftruncate(fd.get(), 0) != 0) {
            return -1;
        }
        // Back to blocking writes, as an ordinary open would give.
        int fl = ::fcntl(fd.get(), F_GETFL);
        if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
            return -1;
        }
        return fd.release();
    }
    fd.reset();
    // Only these two flags carry over: the new file is empty, so O_TRUNC has nothing to do, and
    // CreateFresh sets the access mode itself.
    return CreateFresh(path, mode, flags & (O_APPEND | O_SYNC));
}

bool UPDATE_IsOwnFile(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && IsOwn(st);
}

int UPDATE_CreateOwnDir(const char* path, mode_t mode) {
    // mkdir fails on any existing name, a link included. The 0700 start keeps other accounts out
    // until the final chmod.
    if (::mkdir(path, 0700) != 0) {
        return -1;
    }
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        errno = EEXIST;
        return -1;
    }
    return ::chmod(path, mode);
}

bool UPDATE_IsOwnTarget(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0) {
        return false;
    }
    // A link's owner can point it elsewhere at any time, so the link's owner is checked before its
    // target.
    if (S_ISLNK(st.st_mode) && st.st_uid != geteuid()) {
        return false;
    }
    return ::stat(path, &st) == 0 && IsOwn(st);
}

int UPDATE_CopyToOwnFile(const char* source, const char* target, mode_t mode) {
    UniqueFd in(::open(source, O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return -1;
    }
    // The source is opened first, so a missing source leaves the target as it was.
    UniqueFd out(UPDATE_CreateOwnFile(target, mode));
    if (!out.valid()) {
        return -1;
    }
    char buf[64 * 1024];
    for (;;) {
        ssize_t got = UPDATE_ReadFull(in.get(), buf, sizeof buf);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        if (UPDATE_WriteFull(out.get(), buf, static_cast<size_t>(got)) != 0) {
            return -1;
        }
    }
    // Closed by hand because the holder's destructor would drop an error that close reports.
    return ::close(out.release());
}

void UPDATE_DisarmForeignProgram(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0 || UPDATE_IsOwnTarget(path)) {
        return;
    }
    UPDATE_PrepareOwnFile(path, 0644);
}
