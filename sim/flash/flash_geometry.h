// The description of one simulated MTD device: its geometry, bad blocks and injected
// faults, kept as "key=value" lines in the geometry file beside the image (PATH.geom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flashmodel {

enum class FlashType { Nand, Nor };

// Faults a test arms on a device. Counts run from the moment the faults were set.
struct Faults {
    std::vector<uint32_t> erase_fail_blocks;   // erasing one of these blocks fails with EIO
    std::vector<uint32_t> write_fail_blocks;   // writing into one of these blocks fails with EIO
    std::optional<uint64_t> write_fail_after;  // bytes programmed before every write fails
    std::optional<uint64_t> write_fail_once_after;  // the same for the one write that crosses
    std::optional<uint64_t> powercut_after_erases;  // SIGKILL once the Nth erase request is done
    std::optional<uint64_t> powercut_after_writes;  // SIGKILL once the Nth write call is done
    bool badblock_unsupported = false;              // MEMGETBADBLOCK answers EOPNOTSUPP
    std::vector<uint64_t> read_flip_offsets;  // reads return these bytes inverted (weak cells)
    // Writes store these bytes inverted and still report success (a silent write error).
    std::vector<uint64_t> write_flip_offsets;
    std::vector<uint64_t> write_flip_once_offsets;  // the same for the first write of each only

    bool operator==(const Faults&) const = default;
};

// Which one-shot flips have fired is one bit each in the counters.
inline constexpr size_t MAX_WRITE_FLIPS_ONCE = 64;

struct Geometry {
    FlashType type = FlashType::Nand;
    uint64_t size = 0;
    uint32_t erasesize = 0;
    uint32_t writesize = 0;
    std::vector<uint32_t> bad_blocks;
    Faults faults;
    // A partition is a window of its chip, as the kernel's MTD shows it: `chip` names
    // the chip's image (beside this device's), and the window starts at `offset` in it.
    // Empty for a whole chip. Counters, faults and erase size stay the window's own.
    std::string chip;
    uint64_t offset = 0;

    uint32_t block_count() const { return erasesize ? static_cast<uint32_t>(size / erasesize) : 0; }
    uint64_t page_count() const { return writesize ? size / writesize : 0; }
    bool is_bad(uint32_t block) const;
    bool operator==(const Geometry&) const = default;
};

// The geometry file that belongs to the image at `image_path`.
std::string geometry_path(const std::string& image_path);

// Checks sizes and block numbers; false with a reason in *error.
bool validate_geometry(const Geometry& geometry, std::string* error);

// Adds one fault written as on flashinit's command line ("erase-fail-block=3").
bool parse_fault(std::string_view spec, Faults* faults, std::string* error);
// The fault specs of `faults`, one per element, in the form parse_fault reads.
std::vector<std::string> format_faults(const Faults& faults);

// The geometry file's text, and back.
std::string format_geometry(const Geometry& geometry);
bool parse_geometry(std::string_view text, Geometry* geometry, std::string* error);

// Reads a number with automatic base (decimal, 0x hexadecimal, leading-zero octal).
bool parse_number(std::string_view text, uint64_t* value);

}  // namespace flashmodel
