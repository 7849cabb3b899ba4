/*
 * Holds a table of file operations on a whole device and on a window of it, with the answers
 * expected, and runs a case against two real paths. run_case opens both, performs the steps in
 * order on descriptors kept between them, and returns one answer per step. A step carries the
 * simulator's answer and, where the kernel's differs, a second one; expected picks between them by
 * column. text and parse turn answers into lines and back.
 */
#include "device/block_window_contract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <utility>

namespace block_window_contract {

namespace {

using device_contract::fails;
using device_contract::ok;
using device_contract::reads;

// The offset doubles as the distance from the end for SeekEnd and the new size for Truncate; k
// stays empty where both columns expect the same answer.
Step step(Op op, int64_t offset, int64_t length, uint8_t fill, Answer a,
          std::optional<Answer> k = {}) {
    return {op, offset, length, fill, a, k};
}
Step read(int64_t offset, int64_t length, Answer a) {
    return step(Op::Read, offset, length, 0, a);
}
Step pread(int64_t offset, int64_t length, Answer a) {
    return step(Op::Pread, offset, length, 0, a);
}
Step write(int64_t offset, int64_t length, uint8_t fill, Answer a) {
    return step(Op::Write, offset, length, fill, a);
}
Step pwrite(int64_t offset, int64_t length, uint8_t fill, Answer a) {
    return step(Op::Pwrite, offset, length, fill, a);
}
Step seek(int64_t offset, Answer a, std::optional<Answer> k = {}) {
    return step(Op::Seek, offset, 0, 0, a, k);
}
Step seek_end(int64_t by, Answer a) {
    return step(Op::SeekEnd, by, 0, 0, a);
}
Step truncate(int64_t size, Answer a, std::optional<Answer> k) {
    return step(Op::Truncate, size, 0, 0, a, k);
}
Step reopen_truncating() {
    return step(Op::Reopen, 0, 0, 0, ok());
}
Step stat_size(Answer a, std::optional<Answer> k) {
    return step(Op::Stat, 0, 0, 0, a, k);
}
Step sync() {
    return step(Op::Sync, 0, 0, 0, ok());
}
// The step made through the whole device.
Step whole(Step s) {
    s.device = Device::Whole;
    return s;
}

constexpr int64_t DS = kWholeSize;
constexpr int64_t WO = kWindowOffset;
constexpr int64_t WS = kWindowSize;
constexpr int64_t K = 4096;

}  // namespace

const std::vector<Case>& cases() {
    // Built on the first call and kept, so references into it stay valid. Steps of a case build on
    // each other: in the write across the end, 4096 bytes of 'c' at WS - 2048 store 2048, then
    // 1024 of 'e' at WS - 512 store 512, which leaves the 1536 'c' and 512 'e' read back through
    // the whole device.
    static const std::vector<Case> table = {
        {"what the window writes lies in the whole device at the window's offset",
         {write(0, K, 'a', ok(K)), read(0, K, reads(K, 'a')), pwrite(WS / 2, 512, 'b', ok(512)),
          pread(WS / 2, 512, reads(512, 'b')), sync(), whole(pread(WO, K, reads(K, 'a'))),
          whole(pread(WO + WS / 2, 512, reads(512, 'b')))},
         nullptr},
        {"what the whole device writes shows in the window",
         {whole(pwrite(WO + 2 * K, K, 'd', ok(K))), sync(), pread(2 * K, K, reads(K, 'd')),
          read(2 * K, K, reads(K, 'd'))},
         nullptr},
        {"the window ends at its size",
         {read(WS, K, ok(0)), pread(WS + K, 512, ok(0)), write(WS, 512, 'x', fails(ENOSPC)),
          pwrite(WS, 1, 'x', fails(ENOSPC)), seek_end(0, ok(WS)), seek_end(-512, ok(WS - 512)),
          seek(WS, ok(WS)), seek(WS + K, ok(WS + K), fails(EINVAL))},
         "A window is a file of a FUSE file system, and the kernel seeks such a file past "
         "its end itself; a block device stops at its size. Reads there answer 0 and "
         "writes ENOSPC in both."},
        {"a write across the end stops there, and the neighbours keep their bytes",
         {whole(pwrite(WO - K, K, 'n', ok(K))), whole(pwrite(WO + WS, K, 'n', ok(K))), sync(),
          pwrite(WS - 2048, K, 'c', ok(2048)), pread(WS - 2048, K, reads(2048, 'c')),
          write(WS - 512, 1024, 'e', ok(512)), pwrite(0, K, 'f', ok(K)), sync(),
          whole(pread(WO + WS - 2048, 1536, reads(1536, 'c'))),
          whole(pread(WO + WS - 512, 512, reads(512, 'e'))),
          whole(pread(WO + WS, K, reads(K, 'n'))), whole(pread(WO - K, K, reads(K, 'n')))},
         nullptr},
        {"the whole device ends at its size and keeps it",
         {whole(pwrite(DS - K, K, 'z', ok(K))), whole(pwrite(DS - 512, K, 'y', ok(512))),
          whole(pwrite(DS, 512, 'x', fails(ENOSPC))), whole(read(DS, K, ok(0))),
          whole(reopen_truncating()), whole(pread(DS - K, 512, reads(512, 'z'))),
          whole(pread(DS - 512, K, reads(512, 'y'))), whole(seek_end(0, ok(DS))),
          whole(truncate(0, ok(), fails(EINVAL))), whole(stat_size(ok(DS), ok(0)))},
         "As its partitions, the whole device is a regular file of its size in the simulator: "
         "stat gives that size (a block device's node gives 0), and a truncation does "
         "nothing and succeeds, where a block device refuses it (EINVAL)."},
        {"a truncation keeps the window's size and bytes",
         {pwrite(3 * K, K, 'g', ok(K)), reopen_truncating(), pread(3 * K, K, reads(K, 'g')),
          seek_end(0, ok(WS)), truncate(0, ok(), fails(EINVAL)), pread(3 * K, K, reads(K, 'g')),
          stat_size(ok(WS), ok(0))},
         "A window is a regular file of the window's size, as the partitions always were "
         "in the simulator: stat gives that size (a block device's node gives 0), and a "
         "truncation does nothing and succeeds, where a block device refuses it (EINVAL): "
         "dd, which truncates unless told conv=notrunc, ignores that refusal only on a "
         "device that is not a regular file."},
    };
    return table;
}

bool differs(const Case& c) {
    for (const Step& s : c.steps) {
        // Compares the text, so a kernel answer that merely repeats the model's is no difference.
        if (s.kernel && text(*s.kernel) != text(s.model)) {
            return true;
        }
    }
    return false;
}

const Answer& expected(const Step& s, Column column) {
    // A kernel column without an answer of its own falls back to the model's. The reference points
    // into s, which must outlive it.
    return column == Column::Kernel && s.kernel ? *s.kernel : s.model;
}

namespace {

// Owns one descriptor and closes it when it is replaced or destroyed; -1 means none. Copying is
// off, since two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

struct Open {
    Fd whole;
    Fd window;
    std::string whole_path;
    std::string window_path;
};

// Reads errno, so it must be called before anything else can overwrite what the failed call left
// there.
Answer of(int64_t r) {
    return r < 0 ? fails(errno) : ok(r);
}

// The byte all of the first `count` bytes hold, or -2 when they differ.
int common_byte(const std::vector<unsigned char>& buf, int64_t count) {
    // The first byte is read whatever the count, so callers pass a count of at least 1.
    for (int64_t i = 1; i < count; ++i) {
        if (buf[static_cast<size_t>(i)] != buf[0]) {
            return -2;
        }
    }
    return buf[0];
}

// The two nodes may cache the same bytes separately. fsync sends written data down and the advice
// then lets the clean pages go, so that a later read through the other node fetches what was
// stored. The cases put a sync between writing through one node and reading through the other.
int64_t sync_both(const Open& o) {
    for (int fd : {o.whole.get(), o.window.get()}) {
        if (fsync(fd) != 0) {
            return -1;
        }
        // posix_fadvise returns its error number and does not set errno, so the number is copied
        // there for the caller.
        const int e = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (e != 0) {
            errno = e;
            return -1;
        }
    }
    return 0;
}

Answer perform(Open& o, const Step& s) {
    const int fd = s.device == Device::Whole ? o.whole.get() : o.window.get();
    std::vector<unsigned char> buf(static_cast<size_t>(s.length), s.fill);
    errno = 0;
    int64_t r = 0;
    switch (s.op) {
        case Op::Read:
        case Op::Write:
            // read and write work at the file position, so it is set first; a refused seek becomes
            // the step's answer.
            if (lseek(fd, s.offset, SEEK_SET) != s.offset) {
                return fails(errno);
            }
            r = s.op == Op::Read ? ::read(fd, buf.data(), buf.size())
                                 : ::write(fd, buf.data(), buf.size());
            break;
        case Op::Pread:
            r = ::pread(fd, buf.data(), buf.size(), s.offset);
            break;
        case Op::Pwrite:
            r = ::pwrite(fd, buf.data(), buf.size(), s.offset);
            break;
        case Op::Seek:
            r = lseek(fd, s.offset, SEEK_SET);
            break;
        case Op::SeekEnd:
            r = lseek(fd, s.offset, SEEK_END);
            break;
        case Op::Truncate:
            r = ftruncate(fd, s.offset);
            break;
        case Op::Reopen: {
            Fd& reopened = s.device == Device::Whole ? o.whole : o.window;
            const std::string& path = s.device == Device::Whole ? o.whole_path : o.window_path;
            // The old descriptor is closed before the new open. If that fails the slot holds -1,
            // and later steps on the device fail in their own calls.
            reopened.reset();
            reopened.reset(open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC));
            r = reopened.get() < 0 ? -1 : 0;
            break;
        }
        case Op::Stat: {
            struct stat st {};
            r = fstat(fd, &st) != 0 ? -1 : st.st_size;
            break;
        }
        case Op::Sync:
            r = sync_both(o);
            break;
    }
    Answer got = of(r);
    // Looks just at the r bytes delivered: a 4096-byte pread that starts 2048 before the window's
    // end compares 2048 bytes, not the untouched rest of the buffer. At r = 0 there is no byte to
    // report.
    if ((s.op == Op::Read || s.op == Op::Pread) && r > 0) {
        got.bytes = common_byte(buf, r);
    }
    return got;
}

}  // namespace

std::vector<Answer> run_case(const Case& c, const Devices& devices) {
    Open o;
    o.whole_path = devices.whole;
    o.window_path = devices.window;
    int error = 0;
    // The pairs hold pointers, since the loop works on copies of them and must still fill the
    // descriptors in o.
    for (auto [fd, path] : {std::pair{&o.whole, &devices.whole}, {&o.window, &devices.window}}) {
        fd->reset(open(path->c_str(), O_RDWR | O_CLOEXEC));
        if (fd->get() < 0 && error == 0) {
            error = errno;
        }
    }
    std::vector<Answer> answers;
    for (const Step& s : c.steps) {
        // After a failed open each step gets the first error, so answers still match steps by
        // index.
        answers.push_back(error != 0 ? fails(error) : perform(o, s));
    }
    return answers;
}

std::string text(const Answer& a) {
    return std::to_string(a.result) + " " + std::to_string(a.error) + " " + std::to_string(a.bytes);
}

std::optional<Answer> parse(const std::string& line) {
    std::istringstream in(line);
    Answer a;
    // Trailing blanks are allowed; anything else after the third number is rejected. eof() is
    // asked instead of the stream's success because ws at the end of input may set failbit.
    if (!(in >> a.result >> a.error >> a.bytes) || !(in >> std::ws).eof()) {
        return std::nullopt;
    }
    return a;
}

std::string where(const Case& c, size_t step) {
    // Indexed by the value of Op, so the order must follow that enum.
    static const char* const names[] = {"read",      "write",     "pread",     "pwrite",
                                        "lseek SET", "lseek END", "ftruncate", "reopen O_TRUNC",
                                        "stat",      "sync"};
    const Step& s = c.steps[step];
    // The step index counts from 0 and must be below c.steps.size(); the message counts from 1.
    return std::string("case \"") + c.name + "\", step " + std::to_string(step + 1) + ": " +
           names[static_cast<int>(s.op)] + (s.device == Device::Whole ? " (whole device)" : "") +
           " at " + std::to_string(s.offset);
}

}  // namespace block_window_contract
