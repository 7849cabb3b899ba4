// vm_add_partition DEVICE NAME OFFSET SIZE: adds a named partition to a whole MTD device
// (the kernel's BLKPG request), as the test VM lays out mtdram like a NOR board's flash.
// Only the test VM runs it: it refuses any device that is not mtdram's.
#include <fcntl.h>
#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/vm_devices.h"

namespace {

bool ParseSize(const char* text, long long* value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < 0) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    blkpg_partition part{};
    if (argc != 5 || !ParseSize(argv[3], &part.start) || !ParseSize(argv[4], &part.length) ||
        std::strlen(argv[2]) >= sizeof part.devname) {
        std::fprintf(stderr, "usage: %s DEVICE NAME OFFSET SIZE\n", argv[0]);
        return 2;
    }
    if (!vm_devices::mtdram(argv[1])) {
        std::fprintf(stderr, "%s: %s is not the test VM's mtdram\n", argv[0], argv[1]);
        return 2;
    }
    std::strcpy(part.devname, argv[2]);
    blkpg_ioctl_arg request{};
    request.op = BLKPG_ADD_PARTITION;
    request.datalen = sizeof part;
    request.data = &part;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, BLKPG, &request) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    ::close(fd);
    return 0;
}
