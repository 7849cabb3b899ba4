/*
 * Holds the MTD contract as data and plays it against real or simulated devices. A case is a list
 * of steps, each with the model's answer and, where it differs, the kernel's; run_case opens the
 * devices a case uses, sends each step through perform and compares the outcome with the column
 * asked for. The info cases do the same for the device description. Flash contents carry over from
 * step to step and from case to case, so the order of the table matters. Mismatches are reported
 * as gtest failures, not returned.
 */
#include "device/mtd_contract.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "support/platform.h"
#include "support/platform_fd.h"

namespace mtd_contract {

namespace {

// NAND drivers answer the kernel's internal ENOTSUPP, which user headers do not name.
constexpr int kEnotsupp = 524;

using device_contract::fails;
using device_contract::ok;
using device_contract::reads;

// In these builders `a` is the model's answer and `k` the kernel's. Leaving `k` out means that
// both answer alike, since run_case then falls back to the model's answer.
Step erase(int64_t offset, int64_t length, Answer a, std::optional<Answer> k = {}) {
    return {Op::Erase, offset, length, 0, a, k};
}
Step write(int64_t offset, int64_t length, uint8_t fill, Answer a, std::optional<Answer> k = {}) {
    return {Op::Write, offset, length, fill, a, k};
}
Step read(int64_t offset, int64_t length, Answer a, std::optional<Answer> k = {}) {
    return {Op::Read, offset, length, 0, a, k};
}
Step seek(int64_t offset, Answer a) {
    return {Op::Seek, offset, 0, 0, a, {}};
}
Step bad_block(int64_t offset, Answer a) {
    return {Op::BadBlock, offset, 0, 0, a, {}};
}
Step unlock(int64_t offset, int64_t length, Answer a, std::optional<Answer> k = {}) {
    return {Op::Unlock, offset, length, 0, a, k};
}

// The step made through the chip of the case's window.
Step chip(Step s) {
    // The step is a copy, so only this one is redirected. Its offset now counts from the start of
    // the chip: byte 3 of the window has to be written as WO + 3.
    s.device = Device::Nor;
    return s;
}

// Short forms for the table, in bytes and signed 64 bits wide, so that sums such as S + B and the
// offset -1 keep their value.
constexpr int64_t B = kNandBlock;
constexpr int64_t P = kNandPage;
constexpr int64_t S = static_cast<int64_t>(kNandSize);
// kNandBadBlock is a block index, while the steps take byte offsets.
constexpr int64_t BAD = kNandBadBlock * B;
constexpr int64_t NB = kNorBlock;
constexpr int64_t NS = static_cast<int64_t>(kNorSize);
constexpr int64_t WO = static_cast<int64_t>(kNorWindowOffset);
constexpr int64_t WS = static_cast<int64_t>(kNorWindowSize);

// All three fields count, so a read that returns data must be entered with reads(): perform fills
// in `bytes` whenever a read returns something, and ok(n) would leave -1 there and never match.
// ok(0) fits a read at the end of the device.
bool same(const Answer& a, const Answer& b) {
    return a.result == b.result && a.error == b.error && a.bytes == b.bytes;
}

// Compares field by field and leaves out the structure's padding, which says nothing about the
// device.
bool same(const mtd_info_user& a, const mtd_info_user& b) {
    return a.type == b.type && a.flags == b.flags && a.size == b.size &&
           a.erasesize == b.erasesize && a.writesize == b.writesize && a.oobsize == b.oobsize;
}

const char* op_name(Op op) {
    switch (op) {
        case Op::Erase:
            return "MEMERASE";
        case Op::Write:
            return "write";
        case Op::Read:
            return "read";
        case Op::Seek:
            return "lseek";
        case Op::BadBlock:
            return "MEMGETBADBLOCK";
        case Op::Unlock:
            return "MEMUNLOCK";
    }
    return "?";
}

// Performs one step; *got receives the answer.
void perform(int fd, const Step& s, Answer* got) {
    // Cleared so that a failure does not report a number left over from an earlier step.
    errno = 0;
    int64_t r = 0;
    std::vector<unsigned char> buf;
    switch (s.op) {
        case Op::Erase:
        case Op::Unlock: {
            // The ioctl's structure holds 32-bit fields, so offsets and lengths of erase and
            // unlock steps must fit in them; a larger value would be cut without notice.
            erase_info_user e{static_cast<uint32_t>(s.offset), static_cast<uint32_t>(s.length)};
            r = s.op == Op::Erase ? platform::mtd_erase(fd, &e) : platform::mtd_unlock(fd, &e);
            break;
        }
        case Op::BadBlock: {
            // The request takes a pointer to a 64-bit offset, so the step's constant is copied
            // first. Unlike in an erase, -1 arrives here as -1.
            loff_t offset = s.offset;
            r = platform::mtd_get_bad_block(fd, &offset);
            break;
        }
        case Op::Seek:
            r = platform::mtd_seek(fd, s.offset, SEEK_SET);
            break;
        case Op::Write:
        case Op::Read:
            buf.assign(static_cast<size_t>(s.length), s.fill);
            // Read and write steps position themselves, so they do not depend on where the step
            // before left the descriptor. The end of the device is still a valid position, which
            // is what lets the table ask for a write at S; one byte further the seek is refused
            // and the step counts as a failure of the test, not as an answer.
            if (platform::mtd_seek(fd, s.offset, SEEK_SET) != s.offset) {
                ADD_FAILURE() << "cannot position to " << s.offset << ": " << std::strerror(errno);
                *got = fails(errno);
                return;
            }
            errno = 0;
            // One call without a loop for the rest, because a short count is itself an answer
            // under test: 4 bytes written at WS - 2 must give 2.
            r = s.op == Op::Write ? platform::mtd_write(fd, buf.data(), buf.size())
                                  : platform::mtd_read(fd, buf.data(), buf.size());
            break;
    }
    *got = r < 0 ? fails(errno) : ok(r);
    if (s.op == Op::Read && r > 0) {
        // The byte all of the read holds, or -2 when they differ.
        got->bytes = buf[0];
        // Looks only at the r bytes that came back, as the rest of the buffer still holds the
        // fill. 5a 5a 5a gives 0x5a, while 5a 5a ff gives -2.
        for (int64_t i = 1; i < r; ++i) {
            if (buf[static_cast<size_t>(i)] != buf[0]) {
                got->bytes = -2;
                break;
            }
        }
    }
}

// Spells out an answer for failure messages. With `bytes` at -1 nothing is added, so a count of 4
// reads "4", and with 0x50 read it becomes "4, bytes 0x50".
std::string describe(const Answer& a) {
    std::string text = a.result < 0 ? "-1 (" + std::string(std::strerror(a.error)) + ")"
                                    : std::to_string(a.result);
    if (a.bytes >= 0) {
        char byte[32];
        std::snprintf(byte, sizeof byte, ", bytes 0x%02x", a.bytes);
        text += byte;
    } else if (a.bytes == -2) {
        text += ", mixed bytes";
    }
    return text;
}

// Returns a reference into `devices`, which must outlive its use.
const std::string& path_of(Device d, const Devices& devices) {
    switch (d) {
        case Device::Nand:
            return devices.nand;
        case Device::Nor:
            return devices.nor;
        case Device::NorWindow:
            break;
    }
    return devices.nor_window;
}

const char* device_name(Device d) {
    switch (d) {
        case Device::Nand:
            return "NAND";
        case Device::Nor:
            return "NOR";
        case Device::NorWindow:
            break;
    }
    return "NOR window";
}

}  // namespace

// Built on the first call and kept, so references to its cases stay valid for the life of the
// program.
const std::vector<Case>& cases() {
    // Most cases erase their blocks first, but some lean on their place. The read-only case cannot
    // erase and expects block 0 blank from the first case, and the read of BAD as 0xff must
    // precede the case that programs it, since a bad block refuses erase. On NOR, 0x50 over 0x5a
    // only clears bits and passes, whereas 0x0f over 0x50 would have to set the low four, so the
    // model refuses it. The model's test expects exactly one refused write on each chip; another
    // row of that kind changes its count.
    static const std::vector<Case> table = {
        {"an erase sets whole blocks to 0xff",
         Device::Nand,
         {erase(0, 2 * B, ok()), write(0, P, 0x5a, ok(P)), write(B, P, 0x5a, ok(P)),
          erase(0, 2 * B, ok()), read(0, P, reads(P, 0xff)), read(B, P, reads(P, 0xff))},
         nullptr},
        {"an erase refuses an unaligned start, a partial block and a range past the end, "
         "and changes nothing then",
         Device::Nand,
         {erase(B, B, ok()), write(B, P, 0x33, ok(P)), erase(B + 512, B, fails(EINVAL)),
          erase(B, B / 2, fails(EINVAL)), erase(S - B, 2 * B, fails(EINVAL)),
          erase(S, B, fails(EINVAL)), erase(0, 0, ok()), read(B, P, reads(P, 0x33))},
         nullptr},
        {"a bad block is reported and refuses erase; a range holding one erases up to it",
         Device::Nand,
         {bad_block(BAD, ok(1)), bad_block(BAD + P, ok(1)), bad_block(0, ok(0)),
          bad_block(S, fails(EINVAL)), bad_block(-1, fails(EINVAL)), erase(2 * B, B, ok()),
          write(2 * B, P, 0x44, ok(P)), erase(BAD, B, fails(EIO)), erase(2 * B, 3 * B, fails(EIO)),
          read(2 * B, P, reads(P, 0xff)), read(BAD, P, reads(P, 0xff))},
         nullptr},
        {"a write into a bad block",
         Device::Nand,
         {write(BAD, P, 0x12, fails(EIO), ok(P))},
         "the model refuses writes into a bad block so that a writer that does not skip "
         "bad blocks is caught; nandsim programs the block anyway"},
        {"NAND writes start and end on pages",
         Device::Nand,
         {erase(4 * B, B, ok()), write(4 * B, 1, 0xa5, fails(EINVAL)),
          write(4 * B + 1, P, 0xa5, fails(EINVAL)), write(4 * B + P, P, 0x22, ok(P)),
          read(4 * B + P, P, reads(P, 0x22))},
         nullptr},
        {"a NAND write of a subpage",
         Device::Nand,
         {erase(6 * B, B, ok()), write(6 * B, 512, 0x11, fails(EINVAL), ok(512))},
         "nandsim accepts 512-byte subpage writes; the model takes whole pages only, the "
         "unit the recorder's writers program"},
        {"a NAND page programmed twice without an erase",
         Device::Nand,
         {erase(5 * B, B, ok()), write(5 * B, P, 0x5a, ok(P)),
          write(5 * B, P, 0x0f, fails(EIO), ok(P)), read(5 * B, P, reads(P, 0x5a), reads(P, 0x0a))},
         "the kernel silently stores old AND new (0x5a then 0x0f reads 0x0a); the model "
         "refuses the second program and counts it, so that tests see a tool write "
         "unerased flash"},
        {"writes and reads stop at the end of the device",
         Device::Nand,
         {erase(S - B, B, ok()), write(S, P, 0x77, fails(ENOSPC)), write(S - P, 2 * P, 0x77, ok(P)),
          read(S - P, 2 * P, reads(P, 0x77)), read(S, P, ok(0)), seek(S, ok(S)),
          seek(S + 1, fails(EINVAL)), seek(-1, fails(EINVAL))},
         nullptr},
        {"MEMUNLOCK on NAND",
         Device::Nand,
         {unlock(0, B, fails(kEnotsupp)), unlock(0, S + B, fails(EINVAL)), unlock(0, 0, ok())},
         nullptr},
        {"a NOR erase sets whole blocks to 0xff and refuses what is not whole blocks",
         Device::Nor,
         {erase(0, NB, ok()), write(0, 7, 0x5a, ok(7)), read(0, 7, reads(7, 0x5a)),
          erase(512, NB, fails(EINVAL)), erase(0, NB / 2, fails(EINVAL)),
          erase(NS - NB, 2 * NB, fails(EINVAL)), erase(0, NB, ok()), read(0, NB, reads(NB, 0xff))},
         nullptr},
        {"NOR writes any length anywhere and may clear bits again",
         Device::Nor,
         {erase(NB, NB, ok()), write(NB + 3, 5, 0x5a, ok(5)), read(NB + 3, 5, reads(5, 0x5a)),
          write(NB + 3, 5, 0x50, ok(5)), read(NB + 3, 5, reads(5, 0x50)), bad_block(0, ok(0)),
          bad_block(NS, fails(EINVAL))},
         nullptr},
        {"a NOR write that would set a bit",
         Device::Nor,
         {erase(2 * NB, NB, ok()), write(2 * NB, 4, 0x50, ok(4)),
          write(2 * NB, 4, 0x0f, fails(EIO), ok(4)),
          read(2 * NB, 4, reads(4, 0x50), reads(4, 0x0f))},
         "mtdram is RAM and overwrites; NOR flash can only clear bits, so the model "
         "refuses and counts the write"},
        {"a read-only descriptor reads, and refuses writes, erases and unlocks",
         Device::Nand,
         {read(0, P, reads(P, 0xff)), write(0, P, 0x12, fails(EBADF)), erase(0, B, fails(EPERM)),
          unlock(0, B, fails(EPERM)), bad_block(BAD, ok(1))},
         nullptr,
         O_RDONLY},
        {"MEMUNLOCK on NOR",
         Device::Nor,
         {unlock(0, NB, ok(), fails(EOPNOTSUPP))},
         "mtdram has no lock at all (EOPNOTSUPP); the model stands for the recorder's NOR "
         "chip, whose driver unlocks"},
        {"a write through a partition reads back through its chip at the partition's "
         "offset, and a write through the chip reads back through the partition",
         Device::NorWindow,
         {erase(0, NB, ok()), write(3, 7, 0x5a, ok(7)), chip(read(WO + 3, 7, reads(7, 0x5a))),
          chip(read(WO, 3, reads(3, 0xff))), chip(erase(WO + WS - NB, NB, ok())),
          chip(write(WO + WS - 5, 5, 0x33, ok(5))), read(WS - 5, 5, reads(5, 0x33)),
          read(WS - NB, 5, reads(5, 0xff))},
         nullptr},
        {"an erase through a partition erases its window and nothing beside it",
         Device::NorWindow,
         {chip(erase(WO - NB, NB, ok())), chip(write(WO - 1, 1, 0x11, ok(1))),
          chip(erase(WO + WS, NB, ok())), chip(write(WO + WS, 1, 0x22, ok(1))), erase(NB, NB, ok()),
          write(NB, 4, 0x44, ok(4)), erase(WS - NB, 2 * NB, fails(EINVAL)),
          erase(WS, NB, fails(EINVAL)), erase(0, WS, ok()), chip(read(WO - 1, 1, reads(1, 0x11))),
          chip(read(WO + WS, 1, reads(1, 0x22))), chip(read(WO, WS, reads(WS, 0xff)))},
         nullptr},
        {"a partition's writes, reads, seeks and bad-block queries stop at its window's end",
         Device::NorWindow,
         {chip(erase(WO + WS, NB, ok())), erase(WS - NB, NB, ok()),
          write(WS, 1, 0x66, fails(ENOSPC)), write(WS - 2, 4, 0x66, ok(2)),
          read(WS - 2, 4, reads(2, 0x66)), read(WS, 1, ok(0)),
          chip(read(WO + WS, 2, reads(2, 0xff))), seek(WS, ok(WS)), seek(WS + 1, fails(EINVAL)),
          bad_block(WS - NB, ok(0)), bad_block(WS, fails(EINVAL))},
         nullptr},
    };
    return table;
}

const std::vector<InfoCase>& info_cases() {
    // Both columns are written out in full, in the order type, flags, size, erase size, write
    // size, spare bytes and padding. The reason must be null exactly when the two are equal, which
    // the table's own test checks.
    static const std::vector<InfoCase> table = {
        {Device::Nand,
         {MTD_NANDFLASH, MTD_CAP_NANDFLASH, static_cast<uint32_t>(kNandSize), kNandBlock, kNandPage,
          64, 0},
         {MTD_NANDFLASH, MTD_CAP_NANDFLASH, static_cast<uint32_t>(kNandSize), kNandBlock, kNandPage,
          64, 0},
         nullptr},
        {Device::Nor,
         {MTD_NORFLASH, MTD_CAP_NORFLASH, static_cast<uint32_t>(kNorSize), kNorBlock, 1, 0, 0},
         {MTD_RAM, MTD_CAP_RAM, static_cast<uint32_t>(kNorSize), kNorBlock, 1, 0, 0},
         "mtdram calls itself a RAM device (MTD_RAM, with MTD_NO_ERASE); the model "
         "describes NOR flash"},
        {Device::NorWindow,
         {MTD_NORFLASH, MTD_CAP_NORFLASH, static_cast<uint32_t>(kNorWindowSize), kNorBlock, 1, 0,
          0},
         {MTD_RAM, MTD_CAP_RAM, static_cast<uint32_t>(kNorWindowSize), kNorBlock, 1, 0, 0},
         "a partition is of its chip's kind, and mtdram's is RAM; the size is the window's "
         "on both"},
    };
    return table;
}

bool differs(const Case& c) {
    for (const Step& s : c.steps) {
        // A kernel answer that repeats the model's is no difference, so a case made of such rows
        // must not carry a reason.
        if (s.kernel && !same(*s.kernel, s.model)) {
            return true;
        }
    }
    return false;
}

bool differs(const InfoCase& c) {
    return !same(c.model, c.kernel);
}

// The case's own device comes first, then each other device its steps name, once. A window case
// with chip steps gives the window and the NOR chip.
std::vector<Device> devices_of(const Case& c) {
    std::vector<Device> used{c.device};
    for (const Step& s : c.steps) {
        if (s.device && std::find(used.begin(), used.end(), *s.device) == used.end()) {
            used.push_back(*s.device);
        }
    }
    return used;
}

// The assertion on opening leaves only this function, so the caller goes on with its next case. A
// wrong answer does not stop the case either, and later steps may then fail as a consequence: read
// the first failure first.
void run_case(const Case& c, const Devices& devices, Column column) {
    SCOPED_TRACE(c.name);
    std::map<Device, UniqueMtdFd> fds;
    for (Device d : devices_of(c)) {
        const std::string& path = path_of(d, devices);
        // The case's flags apply to each device it opens. With O_RDONLY the table expects EBADF
        // for a write but EPERM for an erase or an unlock.
        UniqueMtdFd fd(platform::mtd_open(path.c_str(), c.open_flags));
        ASSERT_TRUE(fd.valid()) << path << ": " << std::strerror(errno);
        fds.emplace(d, std::move(fd));
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        // An unset kernel answer means the model's holds for both columns.
        const Answer& want = column == Column::Kernel && s.kernel ? *s.kernel : s.model;
        const Device on = s.device.value_or(c.device);
        Answer got;
        // The lookup finds its descriptor for every step, because devices_of has collected the
        // same devices that `on` is chosen from.
        perform(fds.at(on).get(), s, &got);
        EXPECT_TRUE(same(got, want))
            << "step " << i + 1 << ": " << op_name(s.op) << " on " << device_name(on) << " at 0x"
            << std::hex << s.offset << " length 0x" << s.length << std::dec << " answered "
            << describe(got) << ", expected " << describe(want);
    }
}

void run_info_case(const InfoCase& c, const Devices& devices, Column column) {
    const std::string& path = path_of(c.device, devices);
    UniqueMtdFd fd(platform::mtd_open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid()) << path << ": " << std::strerror(errno);
    mtd_info_user got{};
    // A failure here does not end the function. `got` then goes into the comparison below as it
    // stands, so one cause can show up as two failures.
    EXPECT_EQ(platform::mtd_get_info(fd.get(), &got), 0) << std::strerror(errno);
    const mtd_info_user& want = column == Column::Kernel ? c.kernel : c.model;
    // The type is a single byte, which a stream would print as a character, hence the conversion
    // to unsigned.
    EXPECT_TRUE(same(got, want)) << path << ": type " << unsigned(got.type) << " flags 0x"
                                 << std::hex << got.flags << " size 0x" << got.size
                                 << " erasesize 0x" << got.erasesize << " writesize 0x"
                                 << got.writesize << " oobsize 0x" << got.oobsize << std::dec;
}

}  // namespace mtd_contract
