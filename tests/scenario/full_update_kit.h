// Whole updates on the simulated recorder: a package of every image of the key 7
// board (its update tool the tool of this build), and what the flash held before and
// after a run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scenario/recorder_fixture.h"

// Key 7 table positions and the recorder devices they are written to.
inline constexpr int POS_CONFIG = 2, POS_KERNEL = 3, POS_PROGRAM = 4, POS_ACTIVEX = 5, POS_TOOL = 8,
                     POS_SLAVE_KERNEL = 12, POS_SLAVE_PROGRAM = 13;
const std::map<int, int>& ImageDevices();  // position -> mtd number

struct FullPackage {
    bool withTool = true;
    std::string tool = BUILD_DIR "/bin/update";  // the file packed as the update tool
    bool withConfig = false;
    std::vector<std::string> extra;  // further mkpackage options
    // Writes the package to `path` (its directory must exist) and remembers the images.
    void Make(const std::string& path);
    std::map<int, std::string> images;  // position -> bytes
};

// A digest of each flash device of the recorder (mtd1 to mtd11), by number.
std::map<int, uint64_t> FlashDigests(const Recorder& rec);
// The device numbers whose digests differ.
std::vector<int> Changed(const std::map<int, uint64_t>& before,
                         const std::map<int, uint64_t>& after);
// Device `mtd` starts with `image` and is erased (0xff) after its last page.
::testing::AssertionResult HoldsImage(const Recorder& rec, int mtd, const std::string& image);
// Every value published in /tmp/update_rate.log during runs WithProgressRecord, in order.
std::vector<int> SeenProgress(const Recorder& rec);
// `command` with each publication of the progress file recorded (the recorder's rename
// record, inherited by the programs it starts).
std::vector<std::string> WithProgressRecord(const std::vector<std::string>& command);
