/*
 * Repeats read(2) or write(2) until the requested bytes are moved, since one call may transfer
 * fewer, and takes up again after a signal interrupts it.
 */
#include "support/file_io.h"

#include <cerrno>

ssize_t UPDATE_ReadFull(int fd, void* buf, size_t len) {
    auto* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(fd, out + done, len - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // A zero read is the end of the file, so the result can be below `len`: 10 bytes asked of
        // a 6-byte file give 6.
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int UPDATE_WriteFull(int fd, const void* buf, size_t len) {
    const auto* in = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, in + done, len - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}
