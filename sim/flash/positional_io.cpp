/*
 * Turns pread and pwrite, which may transfer less than asked or be interrupted, into calls that
 * finish the whole range or return -errno.
 */
#include "positional_io.h"

#include <cerrno>
#include <cstring>

namespace flashmodel {

int pread_zero_fill(int fd, void* buf, size_t len, uint64_t offset) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -errno;
        }
        // Zero is what a hole in a sparse file reads as, so a short file and a punched one look
        // alike to callers.
        if (n == 0) {
            std::memset(p + done, 0, len - done);
            break;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int pwrite_all(int fd, const void* buf, size_t len, uint64_t offset) {
    const auto* p = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        // A short write only advances done, so the next turn resumes at offset + done.
        ssize_t n = ::pwrite(fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace flashmodel
