// The recorder's platform seam: the Linux MTD character devices and the board's NVRAM
// driver, reached with plain system calls. Nothing here knows a device path or a board,
// so the same code runs against nandsim and mtdram.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform.h"

namespace platform {

int mtd_open(const char* path, int flags) {
    return ::open(path, flags, 0666);
}

ssize_t mtd_read(int fd, void* buf, size_t len) {
    return ::read(fd, buf, len);
}

ssize_t mtd_write(int fd, const void* buf, size_t len) {
    return ::write(fd, buf, len);
}

off_t mtd_seek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int mtd_close(int fd) {
    return ::close(fd);
}

int mtd_get_info(int fd, mtd_info_user* info) {
    return ::ioctl(fd, MEMGETINFO, info);
}

int mtd_erase(int fd, const erase_info_user* erase) {
    return ::ioctl(fd, MEMERASE, erase);
}

int mtd_unlock(int fd, const erase_info_user* region) {
    return ::ioctl(fd, MEMUNLOCK, region);
}

int mtd_get_bad_block(int fd, const loff_t* offset) {
    return ::ioctl(fd, MEMGETBADBLOCK, offset);
}

bool is_char_device(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

int nvram_open(const char* path, int flags) {
    return ::open(path, flags);
}

int nvram_request(int fd, unsigned long request, NVRAM_ENV_S* item) {
    return ::ioctl(fd, request, item);
}

int nvram_close(int fd) {
    return ::close(fd);
}

}  // namespace platform
