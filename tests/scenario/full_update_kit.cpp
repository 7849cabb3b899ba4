/*
 * Builds packages whose image bytes the tests know and compares the recorder's flash devices with
 * them after a run. Make generates the images, has the package command pack them and keeps them in
 * `images`, which callers hand to HoldsImage as the expected contents. FlashDigests is taken once
 * before a run and once after it, and Changed names the devices that differ. SeenProgress belongs
 * after a run whose command was wrapped by WithProgressRecord.
 */
#include <gtest/gtest.h>

#include "scenario/full_update_kit.h"

#include <sstream>
#include <stdexcept>

#include "common/device_bytes.h"
#include "common/test_files.h"
#include "scenario/package_kit.h"

namespace {

constexpr size_t kPage = 2048;

// Makes one word literal for sh. An embedded quote closes the string, adds an escaped quote and
// opens it again, so a'b becomes 'a'\''b'; spaces and $(...) pass through unexpanded.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

const std::map<int, int>& ImageDevices() {
    static const std::map<int, int> devices = {
        {POS_CONFIG, 3},  {POS_KERNEL, 4},        {POS_PROGRAM, 5},
        {POS_ACTIVEX, 6}, {POS_SLAVE_KERNEL, 10}, {POS_SLAVE_PROGRAM, 11},
    };
    return devices;
}

void FullPackage::Make(const std::string& path) {
    // Sizes that end inside a page, so the writers' padding shows.
    std::map<int, size_t> sizes = {{POS_KERNEL, 300001},        {POS_PROGRAM, 500003},
                                   {POS_ACTIVEX, 200005},       {POS_SLAVE_KERNEL, 150007},
                                   {POS_SLAVE_PROGRAM, 250009}, {POS_CONFIG, 40011}};
    std::vector<std::string> argv = NewerPackageCommand(path);
    // The local map hides the member, hence this->. A given size replaces the default, and 0 drops
    // the image from both the package and `images`.
    for (const auto& [position, size] : this->sizes) {
        sizes[position] = size;
    }
    images.clear();
    for (const auto& [position, size] : sizes) {
        if ((position == POS_CONFIG && !withConfig) || size == 0) {
            continue;
        }
        images[position] = PositionBytes(size, static_cast<unsigned>(position));
        const std::string file = path + ".img" + std::to_string(position);
        testcommon::WriteFile(file, images[position]);
        argv.insert(argv.end(), {"--image", std::to_string(position) + "=" + file});
    }
    if (withTool) {
        argv.insert(argv.end(), {"--image", std::to_string(POS_TOOL) + "=" + tool});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    RunResult made = testcommon::RunProgram(argv);
    // The image files go before the status is checked, so a failed build leaves none of them
    // behind.
    for (const auto& entry : images) {
        std::remove((path + ".img" + std::to_string(entry.first)).c_str());
    }
    if (made.status != 0) {
        throw std::runtime_error("mkpackage failed: " + made.err);
    }
}

std::map<int, uint64_t> FlashDigests(const Recorder& rec) {
    std::map<int, uint64_t> digests;
    for (int mtd = 1; mtd <= 11; ++mtd) {
        digests[mtd] = testcommon::DeviceDigest(rec.Dir() + "/dev/mtd" + std::to_string(mtd));
    }
    return digests;
}

std::vector<int> Changed(const std::map<int, uint64_t>& before,
                         const std::map<int, uint64_t>& after) {
    std::vector<int> changed;
    for (const auto& [mtd, digest] : before) {
        // A device missing from `after` makes at() throw. The result is ascending because the map
        // is ordered.
        if (after.at(mtd) != digest) {
            changed.push_back(mtd);
        }
    }
    return changed;
}

::testing::AssertionResult HoldsImage(const Recorder& rec, int mtd, const std::string& image) {
    const std::string path = rec.Dir() + "/dev/mtd" + std::to_string(mtd);
    if (testcommon::DeviceRead(path, 0, image.size()) != image) {
        return ::testing::AssertionFailure()
               << "/dev/mtd" << mtd << " does not start with the image";
    }
    // Rounds up to whole pages: 300001 bytes take 147 pages, so the blank check starts at 301056.
    // The padding inside the last page is not compared.
    const size_t end = (image.size() + kPage - 1) / kPage * kPage;
    if (!testcommon::DeviceBlankFrom(path, end)) {
        return ::testing::AssertionFailure() << "/dev/mtd" << mtd << " holds more than the image";
    }
    return ::testing::AssertionSuccess();
}

std::vector<int> SeenProgress(const Recorder& rec) {
    std::istringstream in(rec.Read("/.sim/progress.log"));
    std::vector<int> values;
    int value = 0;
    while (in >> value) {
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> WithProgressRecord(const std::vector<std::string>& command) {
    // A sanitizer build wants its runtime first; the preload comes first here.
    std::string line =
        "exec env ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS} "
        "LD_PRELOAD=/.sim/progress_record.so";
    for (const std::string& word : command) {
        line += " " + Quote(word);
    }
    // Because of exec the command replaces the shell, so the status seen is the command's own.
    return {"/bin/sh", "-c", line};
}
