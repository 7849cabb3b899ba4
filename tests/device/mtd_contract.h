// The MTD contract: one table of requests and the answers that the flash model and the
// Linux MTD drivers (nandsim for NAND, mtdram for NOR) give to them, run through the
// platform seam. Where the two answers differ on purpose, the case says why.
#pragma once

#include <fcntl.h>
#include <mtd/mtd-user.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/contract_answer.h"

namespace mtd_contract {

// The devices the table is written for. NAND: the key 7 ActiveX partition (64 blocks of
// 128 KiB, 2 KiB pages), its block 3 bad. NOR: 4 MiB of 64 KiB blocks, and a partition of
// it, a window of 1 MiB at 1 MiB. NAND has no window rows: the kernels of the test VM
// register nandsim's partitions without their chip, and add no partition to a partition.
inline constexpr uint32_t kNandBlock = 128 * 1024;
inline constexpr uint32_t kNandPage = 2048;
inline constexpr uint64_t kNandSize = 64ull * kNandBlock;
inline constexpr uint32_t kNandBadBlock = 3;
inline constexpr uint32_t kNorBlock = 64 * 1024;
inline constexpr uint64_t kNorSize = 64ull * kNorBlock;
inline constexpr uint64_t kNorWindowOffset = 16ull * kNorBlock;
inline constexpr uint64_t kNorWindowSize = 16ull * kNorBlock;

enum class Device { Nand, Nor, NorWindow };
enum class Column { Model, Kernel };
enum class Op { Erase, Write, Read, Seek, BadBlock, Unlock };

using device_contract::Answer;

// One request. Write fills `length` bytes with `fill`; Seek is SEEK_SET to `offset`.
// A step made through another device than its case's (the chip of a window) names it.
struct Step {
    Op op;
    int64_t offset;
    int64_t length;
    uint8_t fill;
    Answer model;
    std::optional<Answer> kernel;       // unset: the kernel answers as the model does
    std::optional<Device> device = {};  // unset: the case's device
};

struct Case {
    const char* name;
    Device device;
    std::vector<Step> steps;
    const char* why_they_differ;  // required when some step has a kernel answer
    int open_flags = O_RDWR;      // how the case opens its device
};

struct InfoCase {
    Device device;
    mtd_info_user model;
    mtd_info_user kernel;
    const char* why_they_differ;  // required when the two differ
};

const std::vector<Case>& cases();
const std::vector<InfoCase>& info_cases();

// True when the kernel's answers of the case are not the model's.
bool differs(const Case& c);
bool differs(const InfoCase& c);

struct Devices {
    std::string nand;
    std::string nor;
    std::string nor_window;  // a partition of `nor` at kNorWindowOffset
};

// The devices that `c` makes requests on.
std::vector<Device> devices_of(const Case& c);

// Runs every step of `c` on its device and checks each answer of `column` (gtest
// expectations, with the case and step in the message).
void run_case(const Case& c, const Devices& devices, Column column);
void run_info_case(const InfoCase& c, const Devices& devices, Column column);

}  // namespace mtd_contract
