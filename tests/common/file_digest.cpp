/*
 * Reads sparse files cheaply by asking the file system where data is stored, and turns it into a
 * digest, a zero check or plain bytes. FileDigest and ZeroIn clamp their range to the file's size
 * and hand it to ForEachNonZeroWord, whose callback gathers the result; that result counts only if
 * the walk returned true. Zero words are dropped whether stored or not, so holes and written zeros
 * come out the same. ReadAt goes straight to ReadFull instead.
 */
#include "common/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace testcommon {

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr uint64_t kWord = sizeof(uint64_t);

class OpenFile {
  public:
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    uint64_t Size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

  private:
    int fd_;
};

// The finaliser of MurmurHash3: every input bit reaches every output bit.
uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

// Reads up to `length` bytes at `offset`; fewer only at the end of the file. -1 on error.
ssize_t ReadFull(int fd, unsigned char* buf, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, buf + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Calls `word(index, value)` for every non-zero 8-byte word of [begin, end) of the
// file, `index` counted from `begin` (the last word zero-padded). Holes are skipped
// unread. False when the file cannot be read.
bool ForEachNonZeroWord(const OpenFile& file, uint64_t begin, uint64_t end,
                        const std::function<void(uint64_t, uint64_t)>& word) {
    // Words are aligned to begin, not to the file. With begin 100 and data from 4096, down gives
    // 100 + 3996 / 8 * 8 = 4092, so reading starts four bytes inside the hole, at word 499.
    auto down = [begin](uint64_t at) { return begin + (at - begin) / kWord * kWord; };
    auto up = [begin](uint64_t at) { return begin + (at - begin + kWord - 1) / kWord * kWord; };
    std::vector<unsigned char> buf(kChunk);
    for (uint64_t at = begin; at < end;) {
        off_t data = ::lseek(file.fd(), static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 || static_cast<uint64_t>(data) >= end) {
            return data >= 0 || errno == ENXIO;  // only a hole up to the end
        }
        off_t hole = ::lseek(file.fd(), data, SEEK_HOLE);
        if (hole < 0) {
            return false;
        }
        // Whole words: one that a stretch of data only partly covers is read whole.
        const uint64_t to = std::min(end, up(static_cast<uint64_t>(hole)));
        for (uint64_t pos = down(static_cast<uint64_t>(data)); pos < to;) {
            ssize_t got = ReadFull(file.fd(), buf.data(),
                                   static_cast<size_t>(std::min<uint64_t>(kChunk, to - pos)), pos);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return true;  // the file ended early
            }
            size_t n = static_cast<size_t>(got);
            // Zeroes the rest of the last word, which could otherwise hold bytes of an earlier
            // read: 13 bytes get 3 more, 16 get none.
            std::memset(buf.data() + n, 0, (kWord - n % kWord) % kWord);
            for (size_t i = 0; i < n; i += kWord) {
                uint64_t value;
                std::memcpy(&value, buf.data() + i, kWord);
                if (value != 0) {
                    word((pos - begin + i) / kWord, value);
                }
            }
            pos += n;
        }
        // This is a word boundary or the end of the range, so the next stretch of data cannot
        // visit a word twice.
        at = to;
    }
    return true;
}

}  // namespace

uint64_t FileDigest(const std::string& path, uint64_t offset, uint64_t length) {
    OpenFile file(path);
    if (file.fd() < 0) {
        return 0;
    }
    const uint64_t size = file.Size();
    const uint64_t begin = std::min(offset, size);
    // Clamping length to what is left before adding keeps the default, the largest uint64_t, from
    // overflowing; an offset past the end gives an empty range.
    const uint64_t end = begin + std::min(length, size - begin);
    uint64_t digest = 14695981039346656037ull;
    bool read = ForEachNonZeroWord(file, begin, end, [&](uint64_t index, uint64_t value) {
        // The index goes in with the value, so the position of a word counts even though skipped
        // zeros leave no trace.
        digest = (digest ^ Mix(index * 0x9e3779b97f4a7c15ull ^ Mix(value))) * 1099511628211ull;
    });
    // Mixing in the length tells blank ranges of different sizes apart, and setting the low bit
    // keeps 0 free to mean a failed read.
    return read ? Mix(digest ^ (end - begin)) | 1 : 0;
}

bool ZeroFrom(const std::string& path, uint64_t offset) {
    return ZeroIn(path, offset, std::numeric_limits<uint64_t>::max());
}

bool ZeroIn(const std::string& path, uint64_t offset, uint64_t length) {
    OpenFile file(path);
    if (file.fd() < 0) {
        return false;
    }
    const uint64_t size = file.Size();
    const uint64_t begin = std::min(offset, size);
    // Stays true for an empty range, such as offset 200 in a 100-byte file, since the walk then
    // never calls back.
    bool zero = true;
    bool read = ForEachNonZeroWord(file, begin, begin + std::min(length, size - begin),
                                   [&](uint64_t, uint64_t) { zero = false; });
    return read && zero;
}

std::string ReadAt(const std::string& path, uint64_t offset, size_t length) {
    OpenFile file(path);
    std::string bytes(length, '\0');
    ssize_t n = file.fd() < 0 ? -1
                              : ReadFull(file.fd(), reinterpret_cast<unsigned char*>(bytes.data()),
                                         length, offset);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

}  // namespace testcommon
