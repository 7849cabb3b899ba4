// The eMMC partition contract: one table of requests on a partition of a whole block
// device and on the device itself, with the answers that the simulator's windows
// (sim-tools/mmcwindows) and the Linux block layer (loop devices in the test VM) give.
// Where the two answers differ on purpose, the case says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/contract_answer.h"

namespace block_window_contract {

// The devices the table is written for: the key 11 eMMC (256 MiB) and its kernel
// partition, /dev/mmcblk0p7, a window of 8 MiB at 0xcc0000. Its neighbours below and
// above are other partitions of that board.
inline constexpr int64_t kWholeSize = 0x10000000;
inline constexpr int64_t kWindowOffset = 0xcc0000;
inline constexpr int64_t kWindowSize = 0x800000;

enum class Device { Whole, Window };
enum class Column { Model, Kernel };
// Sync: fsync on both devices, then drop their clean cached pages, so that what one
// device wrote is what the other reads (a partition and its whole device cache apart
// in the kernel). Seek is SEEK_SET to `offset`, SeekEnd SEEK_END by it; Truncate is
// ftruncate to `offset`; Reopen closes the device and opens it again with O_TRUNC;
// Stat answers st_size.
enum class Op { Read, Write, Pread, Pwrite, Seek, SeekEnd, Truncate, Reopen, Stat, Sync };

using device_contract::Answer;

// One request on the case's window, or on `device`. Read and Write first seek to
// `offset`; writes fill `length` bytes with `fill`.
struct Step {
    Op op;
    int64_t offset;
    int64_t length;
    uint8_t fill;
    Answer model;
    std::optional<Answer> kernel;  // unset: the kernel answers as the model does
    Device device = Device::Window;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* why_they_differ;  // required when some step has a kernel answer
};

const std::vector<Case>& cases();

// True when the kernel's answers of the case are not the model's.
bool differs(const Case& c);

struct Devices {
    std::string whole;
    std::string window;  // a partition of `whole`: kWindowSize bytes at kWindowOffset
};

// Opens both devices read-write and performs the case's steps in order; one answer
// per step. A device that does not open answers every step with its errno.
std::vector<Answer> run_case(const Case& c, const Devices& devices);

// What the step should answer in `column`.
const Answer& expected(const Step& s, Column column);

// "RESULT ERRNO BYTES", as the runner prints answers and the tests compare them.
std::string text(const Answer& a);
std::optional<Answer> parse(const std::string& line);
// "case NAME, step N: OP" for failure messages.
std::string where(const Case& c, size_t step);

}  // namespace block_window_contract
