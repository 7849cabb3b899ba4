/*
 * Turns a device description into the text of a geometry file and back, and checks that it is
 * consistent. parse_geometry takes the text line by line, hands fault lines to parse_fault, and
 * runs validate_geometry on the result before the caller sees any of it; format_geometry writes
 * the same keys and gets its fault specs from format_faults. Numbers read from text pass through
 * parse_number, so sizes, blocks and offsets follow one set of rules. The functions share no
 * state.
 */
#include "flash_geometry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace flashmodel {

namespace {

// Block numbers are 32-bit, so 4294967296 is refused here instead of wrapping to block 0.
bool ParseBlock(std::string_view value, uint32_t* block) {
    uint64_t number = 0;
    if (!parse_number(value, &number) || number > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    *block = static_cast<uint32_t>(number);
    return true;
}

// Subtracting one flips the lowest set bit and all below it: 2048 & 2047 is 0, while 3072 & 3071
// keeps 2048. Zero would pass that test, so it is excluded first.
bool IsPowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool Geometry::is_bad(uint32_t block) const {
    return std::find(bad_blocks.begin(), bad_blocks.end(), block) != bad_blocks.end();
}

std::string geometry_path(const std::string& image_path) {
    return image_path + ".geom";
}

bool parse_number(std::string_view text, uint64_t* value) {
    // strtoull would accept these: it skips a leading space and turns "-1" into the largest 64-bit
    // value.
    if (text.empty() || text.front() == '-' || text.front() == '+' || text.front() == ' ') {
        return false;
    }
    std::string copy(text);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    unsigned long long number = std::strtoull(copy.c_str(), &end, 0);
    if (errno != 0 || end == copy.c_str() || *end != '\0') {
        return false;
    }
    *value = number;
    return true;
}

bool validate_geometry(const Geometry& g, std::string* error) {
    // Comes first because the remainders below divide by writesize and erasesize.
    if (g.size == 0 || g.erasesize == 0 || g.writesize == 0) {
        *error = "size, erasesize and writesize must be positive";
        return false;
    }
    // MEMGETINFO reports the size in 32 bits.
    if (g.size > std::numeric_limits<uint32_t>::max()) {
        *error = "size must be below 4 GiB";
        return false;
    }
    if (!IsPowerOfTwo(g.writesize) || g.erasesize % g.writesize != 0) {
        *error = "writesize must be a power of two that divides erasesize";
        return false;
    }
    if (g.size % g.erasesize != 0) {
        *error = "size must be a whole number of erase blocks";
        return false;
    }
    // The offset matters only for a window and is not checked for a whole chip. The slash test
    // keeps the chip's name a plain file name in the device's own directory.
    if (!g.chip.empty() && (g.offset % g.erasesize != 0 || g.chip.find('/') != std::string::npos)) {
        *error = "a window starts on an erase block of a chip beside it";
        return false;
    }
    // Blocks count from 0: 1 MiB in 128 KiB erase blocks has 8, so 7 is the last one accepted.
    auto outside = [&](const std::vector<uint32_t>& blocks) {
        return std::any_of(blocks.begin(), blocks.end(),
                           [&](uint32_t b) { return b >= g.block_count(); });
    };
    if (outside(g.bad_blocks) || outside(g.faults.erase_fail_blocks) ||
        outside(g.faults.write_fail_blocks)) {
        *error = "block number past the end of the device";
        return false;
    }
    return true;
}

// Repeating a block or offset fault adds to its list, while repeating a count replaces the earlier
// one. On failure *faults is unchanged.
bool parse_fault(std::string_view spec, Faults* faults, std::string* error) {
    if (spec == "badblock-unsupported") {
        faults->badblock_unsupported = true;
        return true;
    }
    // Without '=' the whole spec becomes the key and the value is empty. Parsing an empty value
    // fails, so such a spec ends in the final else, as does a known key with a malformed value.
    size_t eq = spec.find('=');
    std::string_view key = spec.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : spec.substr(eq + 1);
    uint64_t number = 0;
    uint32_t block = 0;
    if (key == "erase-fail-block" && ParseBlock(value, &block)) {
        faults->erase_fail_blocks.push_back(block);
    } else if (key == "write-fail-block" && ParseBlock(value, &block)) {
        faults->write_fail_blocks.push_back(block);
    } else if (key == "write-fail-after" && parse_number(value, &number)) {
        faults->write_fail_after = number;
    } else if (key == "write-fail-once-after" && parse_number(value, &number)) {
        faults->write_fail_once_after = number;
    } else if (key == "read-flip-at" && parse_number(value, &number)) {
        faults->read_flip_offsets.push_back(number);
    } else if (key == "write-flip-at" && parse_number(value, &number)) {
        faults->write_flip_offsets.push_back(number);
    } else if (key == "write-flip-once-at" && parse_number(value, &number) &&
               faults->write_flip_once_offsets.size() < MAX_WRITE_FLIPS_ONCE) {
        // The list stops at 64 entries because each one needs its own bit in the counters; a 65th
        // spec is refused.
        faults->write_flip_once_offsets.push_back(number);
    } else if (key == "powercut-after-erases" && parse_number(value, &number) && number > 0) {
        // Zero is refused since the count names the Nth request, starting at 1.
        faults->powercut_after_erases = number;
    } else if (key == "powercut-after-writes" && parse_number(value, &number) && number > 0) {
        faults->powercut_after_writes = number;
    } else {
        *error = "unknown fault '" + std::string(spec) + "'";
        return false;
    }
    return true;
}

// Specs come out grouped by kind, not in the order they were given; the order within each list is
// kept, so parsing them again yields equal Faults.
std::vector<std::string> format_faults(const Faults& f) {
    std::vector<std::string> specs;
    for (uint32_t b : f.erase_fail_blocks) {
        specs.push_back("erase-fail-block=" + std::to_string(b));
    }
    for (uint32_t b : f.write_fail_blocks) {
        specs.push_back("write-fail-block=" + std::to_string(b));
    }
    // Tests whether a count is set, not its value, so an armed write-fail-after=0 is still
    // written.
    if (f.write_fail_after) {
        specs.push_back("write-fail-after=" + std::to_string(*f.write_fail_after));
    }
    if (f.write_fail_once_after) {
        specs.push_back("write-fail-once-after=" + std::to_string(*f.write_fail_once_after));
    }
    if (f.powercut_after_erases) {
        specs.push_back("powercut-after-erases=" + std::to_string(*f.powercut_after_erases));
    }
    if (f.powercut_after_writes) {
        specs.push_back("powercut-after-writes=" + std::to_string(*f.powercut_after_writes));
    }
    if (f.badblock_unsupported) {
        specs.push_back("badblock-unsupported");
    }
    for (uint64_t offset : f.read_flip_offsets) {
        specs.push_back("read-flip-at=" + std::to_string(offset));
    }
    for (uint64_t offset : f.write_flip_offsets) {
        specs.push_back("write-flip-at=" + std::to_string(offset));
    }
    for (uint64_t offset : f.write_flip_once_offsets) {
        specs.push_back("write-flip-once-at=" + std::to_string(offset));
    }
    return specs;
}

std::string format_geometry(const Geometry& g) {
    std::string text;
    text += std::string("type=") + (g.type == FlashType::Nand ? "nand" : "nor") + "\n";
    text += "size=" + std::to_string(g.size) + "\n";
    text += "erasesize=" + std::to_string(g.erasesize) + "\n";
    text += "writesize=" + std::to_string(g.writesize) + "\n";
    if (!g.chip.empty()) {
        text += "chip=" + g.chip + "\n";
        text += "offset=" + std::to_string(g.offset) + "\n";
    }
    for (uint32_t b : g.bad_blocks) {
        text += "bad-block=" + std::to_string(b) + "\n";
    }
    // Gives lines with two '=', such as fault=erase-fail-block=3, which parse_geometry splits at
    // the first.
    for (const std::string& spec : format_faults(g.faults)) {
        text += "fault=" + spec + "\n";
    }
    return text;
}

bool parse_geometry(std::string_view text, Geometry* out, std::string* error) {
    // Filled in a local object so that *out is untouched unless every check passes.
    Geometry g;
    bool have_type = false;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            *error = "line without '=': " + std::string(line);
            return false;
        }
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        uint64_t number = 0;
        uint32_t block = 0;
        bool ok = true;
        if (key == "type") {
            ok = value == "nand" || value == "nor";
            g.type = value == "nor" ? FlashType::Nor : FlashType::Nand;
            have_type = true;
        } else if (key == "size") {
            ok = parse_number(value, &g.size);
        } else if (key == "chip") {
            g.chip = std::string(value);
            ok = !g.chip.empty();
        } else if (key == "offset") {
            ok = parse_number(value, &g.offset);
        } else if (key == "erasesize" || key == "writesize") {
            ok = parse_number(value, &number) && number <= std::numeric_limits<uint32_t>::max();
            (key == "erasesize" ? g.erasesize : g.writesize) = static_cast<uint32_t>(number);
        } else if (key == "bad-block") {
            ok = ParseBlock(value, &block);
            g.bad_blocks.push_back(block);
        } else if (key == "fault") {
            ok = parse_fault(value, &g.faults, error);
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "bad geometry line: " + std::string(line);
            return false;
        }
    }
    // The type defaults to Nand, so a missing line would go unnoticed without this flag; missing
    // sizes stay 0 and fail validation.
    if (!have_type) {
        *error = "geometry without type";
        return false;
    }
    // Runs after the last line since keys may come in any order: a bad-block line may stand before
    // the size that limits it.
    if (!validate_geometry(g, error)) {
        return false;
    }
    *out = std::move(g);
    return true;
}

}  // namespace flashmodel
