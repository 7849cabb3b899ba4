#include <gtest/gtest.h>

#include "boards/board_flash.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "common/device_bytes.h"
#include "common/run_program.h"
#include "common/slot_entries.h"
#include "scenario/package_kit.h"

namespace {

constexpr const char* kChipNor = "/dev/mtd0";
constexpr const char* kChipEmmc = "/dev/mmcblk0";
// The tool rewrites both boot environment copies on MTD boards.
constexpr const char* kEnvCopies[] = {"/dev/mtd2", "/dev/mtd7"};

bool IsModelDevice(const std::string& device) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // /dev/mtd7 passes, /dev/mmcblk0 does not.
    return device.rfind("/dev/mtd", 0) == 0;
}

Region WholeChipRegion(const char* chip, int entry) {
    const PART_INFO_S& e = BoardEntry(entry);
    // The entry name after "@" keeps partitions of one chip apart; BoardRegions drops repeats by
    // name alone.
    return {std::string(chip) + "@" + e.PartName, chip, e.PartOffset, e.PartSize,
            IsModelDevice(chip)};
}

}  // namespace

const BOARD_LAYOUT_S& BoardLayout() {
    // Selected on the first call and kept. If the lambda throws, the static stays uninitialised
    // and the next call tries again.
    static const BOARD_LAYOUT_S* layout = [] {
        const BOARD_LAYOUT_S* selected = nullptr;
        if (UPDATE_SelectBoardLayout(BOARD_LAYOUT_KEY, &selected) != 0) {
            throw std::runtime_error("no layout for the build's board key");
        }
        return selected;
    }();
    return *layout;
}

const PART_INFO_S& BoardEntry(int entry) {
    // The index is not checked, so the -1 that SlotEntryOf gives for an unlisted slot must not get
    // here.
    return BoardLayout().PartTable[entry];
}

int SlotEntryOf(int slot) {
    for (const testcommon::SlotEntry& pair : testcommon::kWrittenSlots) {
        if (pair.Slot == slot) {
            return pair.Entry;
        }
    }
    return -1;
}

Region SlotDevice(int slot) {
    // DevPath must not be null, because two strings are built from it; BoardRegions tests it
    // before calling.
    const char* path = BoardLayout().Slots[slot].DevPath;
    const PART_INFO_S& e = BoardEntry(SlotEntryOf(slot));
    return {path, path, 0, e.PartSize, IsModelDevice(path)};
}

Region PackageTarget(int slot) {
    switch (BoardLayout().FlashType) {
        case FLASH_NOR:
            return WholeChipRegion(kChipNor, SlotEntryOf(slot));
        case FLASH_EMMC:
            return WholeChipRegion(kChipEmmc, SlotEntryOf(slot));
        default:
            return SlotDevice(slot);
    }
}

std::vector<Region> BoardRegions() {
    std::vector<Region> regions;
    for (const testcommon::SlotEntry& pair : testcommon::kWrittenSlots) {
        if (BoardLayout().Slots[pair.Slot].DevPath == nullptr ||
            BoardEntry(pair.Entry).PartSize == 0) {
            continue;
        }
        // Where PackageTarget falls back to SlotDevice, these two are the same region, and the
        // erase below leaves one of them.
        regions.push_back(SlotDevice(pair.Slot));
        regions.push_back(PackageTarget(pair.Slot));
    }
    if (BoardLayout().FlashType != FLASH_EMMC) {
        for (const char* copy : kEnvCopies) {
            regions.push_back({copy, copy, 0, BoardEntry(PART_ENV).PartSize, true});
        }
    }
    std::sort(regions.begin(), regions.end(),
              [](const Region& a, const Region& b) { return a.Name < b.Name; });
    // std::unique drops only neighbouring repeats, so it depends on the sort just before.
    regions.erase(std::unique(regions.begin(), regions.end(),
                              [](const Region& a, const Region& b) { return a.Name == b.Name; }),
                  regions.end());
    return regions;
}

std::string ReadRegion(const Recorder& rec, const Region& region, uint64_t length) {
    return testcommon::DeviceRead(rec.Dir() + region.Device, region.Offset,
                                  static_cast<size_t>(length));
}

std::map<std::string, uint64_t> RegionDigests(const Recorder& rec) {
    std::map<std::string, uint64_t> digests;
    for (const Region& region : BoardRegions()) {
        digests[region.Name] =
            testcommon::DeviceDigest(rec.Dir() + region.Device, region.Offset, region.Size);
    }
    return digests;
}

std::vector<std::string> SeenIn(const Recorder& rec, const std::vector<Region>& written) {
    struct Stretch {
        std::string image;
        uint64_t begin, end;
    };
    auto stretch = [&](const Region& r) {
        const testcommon::DeviceSpan span = testcommon::SpanOf(rec.Dir() + r.Device);
        const uint64_t begin = span.base + std::min(r.Offset, span.size);
        return Stretch{span.image, begin, begin + std::min(r.Size, span.base + span.size - begin)};
    };
    std::vector<std::string> names;
    for (const Region& region : BoardRegions()) {
        const Stretch s = stretch(region);
        if (std::any_of(written.begin(), written.end(), [&](const Region& w) {
                const Stretch t = stretch(w);
                return s.image == t.image && s.begin < t.end && t.begin < s.end;
            })) {
            names.push_back(region.Name);
        }
    }
    return names;
}

std::vector<std::string> ChangedRegions(const std::map<std::string, uint64_t>& before,
                                        const std::map<std::string, uint64_t>& after) {
    std::vector<std::string> changed;
    for (const auto& [name, digest] : before) {
        // at() throws when a name is missing from `after`. The map's order makes the result
        // sorted, as callers comparing whole lists expect.
        if (after.at(name) != digest) {
            changed.push_back(name);
        }
    }
    return changed;
}

::testing::AssertionResult RegionHolds(const Recorder& rec, const Region& region,
                                       const std::string& image) {
    if (ReadRegion(rec, region, image.size()) != image) {
        return ::testing::AssertionFailure() << region.Name << " does not start with the image";
    }
    return ::testing::AssertionSuccess();
}

std::vector<int> AllUpdateSlots() {
    std::vector<int> slots;
    for (int slot :
         {SLOT_KERNEL, SLOT_PROGRAM, SLOT_ACTIVEX, SLOT_SLAVE_KERNEL, SLOT_SLAVE_PROGRAM}) {
        if (BoardLayout().Slots[slot].DevPath != nullptr &&
            BoardEntry(SlotEntryOf(slot)).PartSize != 0) {
            slots.push_back(slot);
        }
    }
    return slots;
}

void BoardPackage::Make(const std::string& path) {
    std::vector<std::string> argv = NewerPackageCommand(path);
    images.clear();
    std::vector<std::string> files;
    for (int slot : slots) {
        // Sizes that end inside a page and an erase block, so padding and offsets show.
        const auto size = sizes.find(slot);
        // By default slot 2, for instance, gets 60000 + 2 * 4099 = 68198 bytes, which is 614 past
        // a 2048-byte page boundary.
        images[slot] = PositionBytes(
            size != sizes.end() ? size->second : 60000 + 4099 * static_cast<size_t>(slot),
            static_cast<unsigned>(slot));
        const std::string file = path + ".slot" + std::to_string(slot);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // mkpackage reads it.
        std::ofstream(file, std::ios::binary) << images[slot];
        files.push_back(file);
        // The whole-chip writers (NOR, eMMC) put an image at the flash offset its entry
        // gives: the partition's own.
        const uint64_t flash = BoardEntry(SlotEntryOf(slot)).PartOffset;
        argv.insert(argv.end(), {"--image", std::to_string(BoardLayout().Slots[slot].ImageIndex) +
                                                "=" + file + ",flash=" + std::to_string(flash)});
    }
    if (withTool) {
        const uint32_t tool = BoardLayout().Slots[SLOT_PROGRAM].ImageIndex + 4;
        argv.insert(argv.end(), {"--image", std::to_string(tool) + "=" + ToolUnderTest()});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    RunResult made = testcommon::RunProgram(argv);
    // Removed before the status is looked at, so a failed mkpackage leaves no slot files behind
    // either.
    for (const std::string& file : files) {
        std::remove(file.c_str());
    }
    if (made.status != 0) {
        throw std::runtime_error("mkpackage failed: " + made.err);
    }
}
