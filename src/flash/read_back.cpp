#include "flash/read_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "shared/status_sink.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/platform_fd.h"

#ifndef UPDATE_READ_BACK
#error "UPDATE_READ_BACK must be defined"
#endif

namespace {

constexpr size_t kChunk = 64 * 1024;

// Reads the device's bytes in order, wherever they are kept; 0 bytes at its end.
class DeviceReader {
  public:
    virtual ~DeviceReader() = default;
    virtual ssize_t Next(unsigned char* buf, size_t len) = 0;
};

class PlainReader : public DeviceReader {
  public:
    PlainReader(int fd, uint64_t at) : fd_(fd), at_(at) {}
    ssize_t Next(unsigned char* buf, size_t len) override {
        ssize_t got;
        do {
            got = pread(fd_.get(), buf, len, static_cast<off_t>(at_));
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            at_ += static_cast<uint64_t>(got);
        }
        return got;
    }

  private:
    UniqueFd fd_;
    uint64_t at_;
};

// The writers skip a bad block and go on in the next good one, so the image's bytes
// follow each other in the good blocks only.
class MtdReader : public DeviceReader {
  public:
    MtdReader(int fd, const mtd_info_user& info, uint64_t at) : fd_(fd), info_(info), at_(at) {}
    ssize_t Next(unsigned char* buf, size_t len) override {
        if (!inBlock_ && !NextGoodBlock()) {
            return 0;
        }
        const uint64_t blockEnd = block_ + info_.erasesize;
        len = static_cast<size_t>(std::min<uint64_t>(len, blockEnd - at_));
        if (platform::mtd_seek(fd_.get(), static_cast<off_t>(at_), SEEK_SET) < 0) {
            return -1;
        }
        ssize_t got = platform::mtd_read(fd_.get(), buf, len);
        if (got > 0) {
            at_ += static_cast<uint64_t>(got);
            inBlock_ = at_ < blockEnd;
        }
        return got;
    }

  private:
    bool NextGoodBlock() {
        for (block_ = at_ - at_ % info_.erasesize; block_ < info_.size; block_ += info_.erasesize) {
            const loff_t offset = static_cast<loff_t>(block_);
            // NOR answers that it keeps no bad blocks: every block is good.
            if (platform::mtd_get_bad_block(fd_.get(), &offset) != 1) {
                at_ = std::max(at_, block_);
                inBlock_ = true;
                return true;
            }
            UPDATE_LOG_FILE("read-back skips bad block at 0x%08llx\n",
                            static_cast<unsigned long long>(block_));
            at_ = block_ + info_.erasesize;
        }
        return false;
    }

    UniqueMtdFd fd_;
    mtd_info_user info_;
    uint64_t at_;
    uint64_t block_ = 0;
    bool inBlock_ = false;
};

std::unique_ptr<DeviceReader> OpenDevice(const READ_BACK_S& t, uint64_t* padded) {
    *padded = t.FileLength;
    if (!t.Mtd) {
        int fd = ::open(t.Device, O_RDONLY | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<PlainReader>(fd, t.DeviceOffset);
    }
    UniqueMtdFd fd(platform::mtd_open(t.Device, O_RDONLY));
    mtd_info_user info{};
    if (!fd.valid() || platform::mtd_get_info(fd.get(), &info) != 0 || info.erasesize == 0) {
        return nullptr;
    }
    const uint64_t page = info.writesize != 0 ? info.writesize : 1;
    *padded = (t.FileLength + page - 1) / page * page;
    return std::make_unique<MtdReader>(fd.release(), info, t.DeviceOffset);
}

int Mismatch(const READ_BACK_S& t, const char* what, uint64_t at, std::string* out) {
    char cause[256];
    std::snprintf(cause, sizeof cause, "read-back of %s: %s (image offset 0x%llx)\n", t.Partition,
                  what, static_cast<unsigned long long>(at));
    UPDATE_LOG("%s", cause);
    UPDATE_ReportCause(cause);
    *out = cause;
    if (!out->empty() && out->back() == '\n') {
        out->pop_back();
    }
    return -1;
}

// The image's expected bytes from `at` on: the file's, then the padding of the last page.
bool Expected(int file, const READ_BACK_S& t, uint64_t at, unsigned char* buf, size_t len) {
    const uint64_t inImage = at < t.FileLength ? std::min<uint64_t>(len, t.FileLength - at) : 0;
    if (inImage > 0) {
        if (lseek(file, static_cast<off_t>(t.FileOffset + at), SEEK_SET) < 0 ||
            UPDATE_ReadFull(file, buf, inImage) != static_cast<ssize_t>(inImage)) {
            return false;
        }
    }
    std::memset(buf + inImage, 0xFF, len - inImage);
    return true;
}

}  // namespace

bool UPDATE_ReadBackEnabled() {
    return UPDATE_READ_BACK != 0;
}

int UPDATE_ReadBack(const READ_BACK_S& t, std::string* cause) {
    uint64_t padded = 0;
    std::unique_ptr<DeviceReader> device = OpenDevice(t, &padded);
    if (!device) {
        return Mismatch(t, std::strerror(errno), 0, cause);
    }
    UniqueFd file(::open(t.File, O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return Mismatch(t, "cannot be compared: the image is unreadable", 0, cause);
    }
    auto got = std::make_unique<unsigned char[]>(kChunk);
    auto want = std::make_unique<unsigned char[]>(kChunk);
    uint64_t done = 0;
    UPDATE_ReportWork("verifying", 0, t.FileLength, t.Attempt);
    while (done < padded) {
        const size_t len = static_cast<size_t>(std::min<uint64_t>(kChunk, padded - done));
        const ssize_t n = device->Next(got.get(), len);
        if (n <= 0) {
            return Mismatch(t, n < 0 ? "fails to read" : "ends early", done, cause);
        }
        const size_t count = static_cast<size_t>(n);
        if (!Expected(file.get(), t, done, want.get(), count)) {
            return Mismatch(t, "cannot be compared: the image is unreadable", done, cause);
        }
        if (std::memcmp(got.get(), want.get(), count) != 0) {
            size_t i = 0;
            while (got[i] == want[i]) {
                ++i;
            }
            return Mismatch(t, "differs from the image", done + i, cause);
        }
        done += count;
        UPDATE_ReportWork("verifying", std::min<uint64_t>(done, t.FileLength), t.FileLength,
                          t.Attempt);
    }
    return 0;
}
