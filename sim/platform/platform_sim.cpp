// The simulator's MTD half of the platform seam: a path with a geometry file beside it is
// a flash-model device; any other path is an ordinary file (not a character device, MTD
// requests answer ENOTTY). Descriptors of model devices are real descriptors of their
// image files, with a side table that holds the model and the file position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "flash_device.h"
#include "support/platform.h"

namespace platform {

namespace {

struct MtdHandle {
    std::unique_ptr<flashmodel::Device> device;
    int access = O_RDONLY;
    uint64_t position = 0;
};

std::mutex table_mutex;

std::map<int, MtdHandle>& Table() {
    static std::map<int, MtdHandle> handles;
    return handles;
}

MtdHandle* FindHandle(int fd) {
    auto it = Table().find(fd);
    return it == Table().end() ? nullptr : &it->second;
}

int Fail(int err) {
    errno = err;
    return -1;
}

// A descriptor number was reused after someone closed a model descriptor without
// mtd_close: the old entry no longer owns that number, so it must not close it.
void DropStale(int fd) {
    auto it = Table().find(fd);
    if (it != Table().end()) {
        (void)it->second.device.release();
        Table().erase(it);
    }
}

// The answer of an MTD request on a descriptor that is not a model device.
int NotMtd(int fd) {
    return Fail(::fcntl(fd, F_GETFD) < 0 ? EBADF : ENOTTY);
}

}  // namespace

int mtd_open(const char* path, int flags) {
    if (path == nullptr) {
        return Fail(EFAULT);
    }
    if (!flashmodel::Device::exists(path)) {
        int fd = ::open(path, flags, 0666);
        if (fd >= 0) {
            std::lock_guard<std::mutex> guard(table_mutex);
            DropStale(fd);
        }
        return fd;
    }
    int err = 0;
    std::unique_ptr<flashmodel::Device> device = flashmodel::Device::open(path, &err);
    if (!device) {
        return Fail(-err);
    }
    int fd = device->fd();
    std::lock_guard<std::mutex> guard(table_mutex);
    DropStale(fd);
    MtdHandle& handle = Table()[fd];
    handle.device = std::move(device);
    handle.access = flags & O_ACCMODE;
    return fd;
}

ssize_t mtd_read(int fd, void* buf, size_t len) {
    std::unique_lock<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        guard.unlock();
        return ::read(fd, buf, len);
    }
    if (h->access == O_WRONLY) {
        return Fail(EBADF);
    }
    ssize_t n = h->device->read(h->position, buf, len);
    if (n < 0) {
        return Fail(static_cast<int>(-n));
    }
    h->position += static_cast<uint64_t>(n);
    return n;
}

ssize_t mtd_write(int fd, const void* buf, size_t len) {
    std::unique_lock<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        guard.unlock();
        return ::write(fd, buf, len);
    }
    if (h->access == O_RDONLY) {
        return Fail(EBADF);
    }
    ssize_t n = h->device->write(h->position, buf, len);
    if (n < 0) {
        return Fail(static_cast<int>(-n));
    }
    h->position += static_cast<uint64_t>(n);
    return n;
}

off_t mtd_seek(int fd, off_t offset, int whence) {
    std::unique_lock<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        guard.unlock();
        return ::lseek(fd, offset, whence);
    }
    // As the MTD character device: positions from 0 to the device size.
    const int64_t size = static_cast<int64_t>(h->device->geometry().size);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<int64_t>(h->position);
    } else if (whence == SEEK_END) {
        base = size;
    } else if (whence != SEEK_SET) {
        return Fail(EINVAL);
    }
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
        return Fail(EINVAL);
    }
    int64_t target = base + offset;
    if (target < 0 || target > size) {
        return Fail(EINVAL);
    }
    h->position = static_cast<uint64_t>(target);
    return static_cast<off_t>(target);
}

int mtd_close(int fd) {
    std::unique_lock<std::mutex> guard(table_mutex);
    auto it = Table().find(fd);
    if (it == Table().end()) {
        guard.unlock();
        return ::close(fd);
    }
    Table().erase(it);
    return 0;
}

int mtd_get_info(int fd, mtd_info_user* info) {
    std::lock_guard<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        return NotMtd(fd);
    }
    if (info == nullptr) {
        return Fail(EFAULT);
    }
    h->device->info(info);
    return 0;
}

int mtd_erase(int fd, const erase_info_user* erase) {
    std::lock_guard<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        return NotMtd(fd);
    }
    if (erase == nullptr) {
        return Fail(EFAULT);
    }
    if (h->access == O_RDONLY) {
        return Fail(EPERM);
    }
    int rc = h->device->erase(erase->start, erase->length);
    return rc < 0 ? Fail(-rc) : 0;
}

int mtd_unlock(int fd, const erase_info_user* region) {
    std::lock_guard<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        return NotMtd(fd);
    }
    if (region == nullptr) {
        return Fail(EFAULT);
    }
    if (h->access == O_RDONLY) {
        return Fail(EPERM);
    }
    int rc = h->device->unlock(region->start, region->length);
    return rc < 0 ? Fail(-rc) : 0;
}

int mtd_get_bad_block(int fd, const loff_t* offset) {
    std::lock_guard<std::mutex> guard(table_mutex);
    MtdHandle* h = FindHandle(fd);
    if (h == nullptr) {
        return NotMtd(fd);
    }
    if (offset == nullptr) {
        return Fail(EFAULT);
    }
    int rc = h->device->block_is_bad(*offset);
    return rc < 0 ? Fail(-rc) : rc;
}

bool is_char_device(const char* path) {
    if (path == nullptr) {
        return false;
    }
    if (flashmodel::Device::exists(path)) {
        return true;
    }
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace platform
