// The eMMC partition contract against the simulator's windows: the requests run inside
// a key 11 recorder, where /dev/mmcblk0p7 is sim-tools/mmcwindows' window of
// /dev/mmcblk0 (scripts/vm-test.sh runs the same table on loop devices).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "device/block_window_contract.h"
#include "flash/layout.h"
#include "scenario/recorder_fixture.h"

namespace {

namespace contract = block_window_contract;

// A newline at the very end adds no empty line: "a\nb\n" gives two entries. The test relies on
// this when it compares the number of lines with the number of steps.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(BlockWindowContract, SimulatedEmmcAnswersAsTheTableSays) {
    const BOARD_LAYOUT_S* layout = nullptr;
    // The table's offsets are constants, so the board's layout is checked against them first. A
    // moved partition then fails here by name and not as a run of wrong answers.
    ASSERT_EQ(UPDATE_SelectBoardLayout(11, &layout), 0);
    const PART_INFO_S& chip = layout->PartTable[PART_CHIP];
    const PART_INFO_S& kernel = layout->PartTable[PART_KERNEL];
    ASSERT_EQ(chip.PartSize, contract::kWholeSize) << "key 11's eMMC is not the table's";
    ASSERT_EQ(kernel.PartOffset, contract::kWindowOffset) << "mmcblk0p7 moved";
    ASSERT_EQ(kernel.PartSize, contract::kWindowSize) << "mmcblk0p7 changed its size";

    Recorder rec({"--board-key", "11"});
    // Run takes the path as seen inside the recorder, so the runner has to lie under Dir() first.
    std::filesystem::copy_file(BLOCK_WINDOW_RUNNER, rec.Dir() + "/tmp/block_window_runner");
    const RunResult run = rec.Run({"/tmp/block_window_runner", "/dev/mmcblk0", "/dev/mmcblk0p7"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    size_t next = 0;
    for (const contract::Case& c : contract::cases()) {
        for (size_t i = 0; i < c.steps.size(); ++i, ++next) {
            ASSERT_LT(next, lines.size()) << "the runner stopped before " << contract::where(c, i);
            const std::optional<contract::Answer> got = contract::parse(lines[next]);
            ASSERT_TRUE(got) << contract::where(c, i) << ": the runner printed " << lines[next];
            EXPECT_EQ(contract::text(*got),
                      contract::text(contract::expected(c.steps[i], contract::Column::Model)))
                << contract::where(c, i);
        }
    }
    // The loop catches too few lines, this catches too many.
    EXPECT_EQ(next, lines.size()) << "the runner printed more answers than the table has steps";
}

// A difference without a reason, or a reason without a difference, is a table fault.
TEST(BlockWindowContractTable, EveryDeliberateDifferenceIsExplained) {
    for (const contract::Case& c : contract::cases()) {
        const bool explained = c.why_they_differ != nullptr && std::strlen(c.why_they_differ) > 0;
        EXPECT_EQ(contract::differs(c), explained) << c.name;
    }
}

}  // namespace
