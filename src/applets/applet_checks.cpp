#include "applets/applet_checks.h"

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Repeats `op` from where the last call stopped: for n = 8192, calls giving 5000 and 3192 return
// 8192, while 5000 and then 0 return 5000.
template <typename Op, typename Buffer>
ssize_t TransferFull(Op op, int fd, Buffer* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = op(fd, buf + done, n - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes already moved outweigh the error, so a failure half-way looks like a short
            // count; a caller testing only for a negative result would miss it.
            return done > 0 ? static_cast<ssize_t>(done) : got;
        }
        // Without this stop, a source at its end would keep the loop running for good.
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

void ExactOrDie(ssize_t got, size_t n) {
    if (got < 0 || static_cast<size_t>(got) != n) {
        APPLET_Die("short read\n");
    }
}

// errno must still be the seek's own here, so callers pass the seek call directly as the argument.
off_t SeekResult(off_t pos, off_t offset, int whence) {
    if (pos == static_cast<off_t>(-1)) {
        if (whence == SEEK_SET) {
            APPLET_Die("lseek(%lu) (error %s)\n", static_cast<unsigned long>(offset),
                       std::strerror(errno));
        }
        APPLET_Die("lseek (error %s)\n", std::strerror(errno));
    }
    return pos;
}

}  // namespace

void APPLET_Die(const char* format, ...) {
    // Progress text still buffered comes out before the message. The exit below does not run the
    // destructors of the callers' locals; their descriptors close with the process.
    std::fflush(stdout);
    std::fputs("update: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

bool APPLET_AsksHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            return true;
        }
    }
    return false;
}

void* APPLET_AllocOrDie(size_t n) {
    void* p = std::malloc(n);
    if (p == nullptr) {
        APPLET_Die("out-of-memory\n");
    }
    return p;
}

UniqueFd APPLET_OpenOrDie(const char* path, int flags) {
    // The mode counts only when `flags` asks for the file to be created.
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        APPLET_Die("can't open '%s' (error %s)\n", path, std::strerror(errno));
    }
    return UniqueFd(fd);
}

UniqueMtdFd APPLET_OpenDeviceOrDie(const char* path, int flags) {
    int fd = platform::mtd_open(path, flags);
    if (fd < 0) {
        APPLET_Die("can't open '%s' (error %s)\n", path, std::strerror(errno));
    }
    return UniqueMtdFd(fd);
}

off_t APPLET_SeekOrDie(const UniqueFd& fd, off_t offset, int whence) {
    return SeekResult(::lseek(fd.get(), offset, whence), offset, whence);
}

off_t APPLET_SeekOrDie(const UniqueMtdFd& fd, off_t offset, int whence) {
    return SeekResult(platform::mtd_seek(fd.get(), offset, whence), offset, whence);
}

ssize_t APPLET_ReadFull(const UniqueFd& fd, void* buf, size_t n) {
    return TransferFull(::read, fd.get(), static_cast<unsigned char*>(buf), n);
}

ssize_t APPLET_ReadFull(const UniqueMtdFd& fd, void* buf, size_t n) {
    return TransferFull(platform::mtd_read, fd.get(), static_cast<unsigned char*>(buf), n);
}

void APPLET_ReadExactOrDie(const UniqueFd& fd, void* buf, size_t n) {
    if (n != 0) {
        ExactOrDie(APPLET_ReadFull(fd, buf, n), n);
    }
}

void APPLET_ReadExactOrDie(const UniqueMtdFd& fd, void* buf, size_t n) {
    if (n != 0) {
        ExactOrDie(APPLET_ReadFull(fd, buf, n), n);
    }
}

ssize_t APPLET_WriteFull(const UniqueMtdFd& fd, const void* buf, size_t n) {
    return TransferFull(platform::mtd_write, fd.get(), static_cast<const unsigned char*>(buf), n);
}

// `arg` must point to the type its request's case casts it to, as nothing checks it. A positive
// result is no failure and goes back to the caller.
int APPLET_IoctlOrDie(const UniqueMtdFd& fd, unsigned long request, void* arg) {
    int ret = -1;
    switch (request) {
        case MEMGETINFO:
            ret = platform::mtd_get_info(fd.get(), static_cast<mtd_info_user*>(arg));
            break;
        case MEMERASE:
            ret = platform::mtd_erase(fd.get(), static_cast<erase_info_user*>(arg));
            break;
        case MEMUNLOCK:
            ret = platform::mtd_unlock(fd.get(), static_cast<erase_info_user*>(arg));
            break;
        case MEMGETBADBLOCK:
            ret = platform::mtd_get_bad_block(fd.get(), static_cast<loff_t*>(arg));
            break;
        default:
            // No call was made, so errno is set by hand for the message below.
            errno = ENOTTY;
            break;
    }
    if (ret < 0) {
        APPLET_Die("ioctl %#x failed (error %s)\n", static_cast<unsigned>(request),
                   std::strerror(errno));
    }
    return ret;
}

void APPLET_ShowProgress(const char* label, unsigned long count, unsigned long total) {
    // The percentage is computed in 32 bits, as the recorder's other tools show it.
    uint32_t scaled = static_cast<uint32_t>(count) * 100u;
    // Rounded down: 3 of 8 gives 300 / 8 = 37. A total of 0, as for a copy under 1024 bytes
    // counted in kilobytes, skips the division.
    uint32_t percent = total == 0 ? scaled : scaled / static_cast<uint32_t>(total);
    std::printf("\r%s: %lu/%lu (%u%%) ", label, count, total, percent);
    std::fflush(nullptr);
}

void APPLET_EndProgress() {
    std::putchar('\n');
    std::fflush(nullptr);
}
