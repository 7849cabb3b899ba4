/*
 * Keeps a device's contents in one file and its per-page programmed marks in another, both in a
 * form where a zero byte means erased, so ZeroRange can erase either. ImageFile complements bytes
 * on the way in and out; PageMap stores its marks as they are. One of the open calls has to come
 * before the rest. The window forms set a start that is added to each file position, and they make
 * reset clear only the window's range.
 */
#include "flash_image.h"

#include "positional_io.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace flashmodel {

namespace {

constexpr size_t CHUNK = 64 * 1024;

// Zeroes a range of the file, as a hole where the file system allows it.
int ZeroRange(int fd, uint64_t offset, uint64_t len) {
    // fallocate rejects a zero length with EINVAL, but an empty range is no error here.
    if (len == 0) {
        return 0;
    }
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(len)) == 0) {
        return 0;
    }
    // Only a file system or kernel without hole punching leads on to writing zeros; other errors
    // are reported.
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return -errno;
    }
    std::vector<unsigned char> zeros(std::min<uint64_t>(len, CHUNK), 0);
    for (uint64_t done = 0; done < len;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(len - done, zeros.size()));
        int rc = pwrite_all(fd, zeros.data(), n, offset + done);
        if (rc != 0) {
            return rc;
        }
        done += n;
    }
    return 0;
}

int OpenRw(const std::string& path, ScopedFd* fd) {
    int opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (opened < 0) {
        return -errno;
    }
    fd->reset(opened);
    return 0;
}

int TruncateTo(int fd, uint64_t size) {
    // Cutting to 0 first drops the old bytes; truncating straight to size would keep them. The
    // extended file then reads as zeros.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return -errno;
    }
    return 0;
}

}  // namespace

std::string pages_path(const std::string& image_path) {
    return image_path + ".pages";
}

int ImageFile::open(const std::string& path) {
    // The image must exist: a device is the image together with its geometry.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    fd_.reset(fd);
    return 0;
}

int ImageFile::open_window(const std::string& chip_path, uint64_t base) {
    int rc = open(chip_path);
    base_ = base;
    window_ = true;
    return rc;
}

int ImageFile::reset(uint64_t size) {
    // A window's bytes are part of its chip's image: only they are erased.
    return window_ ? erase(0, size) : TruncateTo(fd_.get(), size);
}

// Bytes past the end of the file arrive as 0x00 and leave as 0xFF, the erased value.
int ImageFile::read(uint64_t offset, void* buf, size_t len) const {
    int rc = pread_zero_fill(fd_.get(), buf, len, base_ + offset);
    if (rc != 0) {
        return rc;
    }
    auto* p = static_cast<unsigned char*>(buf);
    for (size_t i = 0; i < len; ++i) {
        p[i] = static_cast<unsigned char>(~p[i]);
    }
    return 0;
}

int ImageFile::store(uint64_t offset, const void* buf, size_t len) {
    const auto* p = static_cast<const unsigned char*>(buf);
    // The caller's buffer is const, so bytes are complemented in a copy of at most 64 KiB: 150000
    // bytes go out as 65536, 65536 and 18928. A failure part way leaves the earlier pieces
    // written.
    std::vector<unsigned char> stored(std::min(len, CHUNK));
    for (size_t done = 0; done < len;) {
        size_t n = std::min(len - done, stored.size());
        for (size_t i = 0; i < n; ++i) {
            stored[i] = static_cast<unsigned char>(~p[done + i]);
        }
        int rc = pwrite_all(fd_.get(), stored.data(), n, base_ + offset + done);
        if (rc != 0) {
            return rc;
        }
        done += n;
    }
    return 0;
}

int ImageFile::erase(uint64_t offset, uint64_t len) {
    return ZeroRange(fd_.get(), base_ + offset, len);
}

int PageMap::open_window(const std::string& chip_path, uint64_t pages, uint64_t first_page) {
    first_page_ = first_page;
    window_ = true;
    // The map must reach the window's end, not just its page count: first_page 64 with 128 pages
    // needs 192 bytes.
    return open(chip_path, first_page + pages);
}

int PageMap::open(const std::string& path, uint64_t pages) {
    int rc = OpenRw(path, &fd_);
    if (rc != 0) {
        return rc;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        return -errno;
    }
    // Only grows the file, since a longer one may hold marks that a shorter length would cut off.
    if (static_cast<uint64_t>(st.st_size) < pages &&
        ::ftruncate(fd_.get(), static_cast<off_t>(pages)) != 0) {
        return -errno;
    }
    return 0;
}

int PageMap::reset(uint64_t pages) {
    // A window's pages are part of its chip's map: only they are cleared.
    return window_ ? mark(0, pages, false) : TruncateTo(fd_.get(), pages);
}

int PageMap::first_programmed(uint64_t first, uint64_t count, uint64_t* found) const {
    std::vector<unsigned char> marks(std::min<uint64_t>(count, CHUNK));
    for (uint64_t done = 0; done < count;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, marks.size()));
        int rc = pread_zero_fill(fd_.get(), marks.data(), n, first_page_ + first + done);
        if (rc != 0) {
            return rc;
        }
        for (size_t i = 0; i < n; ++i) {
            if (marks[i] != 0) {
                *found = first + done + i;
                return 0;
            }
        }
        done += n;
    }
    *found = first + count;
    return 0;
}

int PageMap::mark(uint64_t first, uint64_t count, bool programmed) {
    // Clearing punches holes where possible, so the map stays sparse after an erase.
    if (!programmed) {
        return ZeroRange(fd_.get(), first_page_ + first, count);
    }
    std::vector<unsigned char> ones(static_cast<size_t>(std::min<uint64_t>(count, CHUNK)), 1);
    for (uint64_t done = 0; done < count;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, ones.size()));
        int rc = pwrite_all(fd_.get(), ones.data(), n, first_page_ + first + done);
        if (rc != 0) {
            return rc;
        }
        done += n;
    }
    return 0;
}

}  // namespace flashmodel
