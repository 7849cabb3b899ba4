// The flash of the board this build is made for, as the host sees it in a recorder:
// where each partition's bytes live (a flash-model device, or a plain file for the
// eMMC and disk block devices), and a package of every image the board takes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flash/layout.h"
#include "scenario/recorder_fixture.h"

// A stretch of one device file of the recorder.
struct Region {
    std::string Name;  // the device, with "@ENTRY" for a partition inside the whole chip
    std::string Device;
    uint64_t Offset = 0;
    uint64_t Size = 0;
    bool Model = false;  // a flash-model image: bytes stored complemented
};

// The build's board layout (BOARD_LAYOUT_KEY); fails the test when it has none.
const BOARD_LAYOUT_S& BoardLayout();
const PART_INFO_S& BoardEntry(int entry);
// The partition-table entry of a written slot, or -1.
int SlotEntryOf(int slot);
// The slot's partition as its own device.
Region SlotDevice(int slot);
// Where the package writer puts the slot's image: NOR and eMMC write the whole chip at
// the partition's offset, NAND the partition's device.
Region PackageTarget(int slot);
// Every place a run may change: each written slot's device and package target, and
// the boot environment's copies. Sorted by name, without repeats.
std::vector<Region> BoardRegions();

// `length` bytes of the region as flash contents (0xff where a model device is erased).
std::string ReadRegion(const Recorder& rec, const Region& region, uint64_t length);
// A digest of each region, by name.
std::map<std::string, uint64_t> RegionDigests(const Recorder& rec);
// The names of the regions that share bytes with any of `written`: on a board whose
// partitions are windows of the chip device, a write through one shows in the other.
std::vector<std::string> SeenIn(const Recorder& rec, const std::vector<Region>& written);
// The names whose digests differ.
std::vector<std::string> ChangedRegions(const std::map<std::string, uint64_t>& before,
                                        const std::map<std::string, uint64_t>& after);
// The region starts with `image`.
::testing::AssertionResult RegionHolds(const Recorder& rec, const Region& region,
                                       const std::string& image);

// A package of an image for every slot of the board that `slots` lists (by the slots'
// positions), the tool under test as the package's update tool unless `withTool` is off.
struct BoardPackage {
    std::vector<int> slots;
    std::map<int, size_t> sizes;  // slot -> image size, where not the default
    bool withTool = true;
    std::vector<std::string> extra;  // further mkpackage options
    void Make(const std::string& path);
    std::map<int, std::string> images;  // slot -> bytes
};

// The slots of kernel, program, web client and the slave chip's kernel and program
// that this board has: what an "all" update writes.
std::vector<int> AllUpdateSlots();
