// The MTD contract against the flash model, on devices shaped like the ones the test VM
// gives the kernel (scripts/vm-test.sh runs the same table there).
#include <gtest/gtest.h>

#include <cstring>

#include "device/mtd_contract.h"
#include "sim/sim_test_support.h"

namespace {

using mtd_contract::Column;

class MtdContract : public sim_test_support::RecorderTest {
  protected:
    void SetUp() override {
        RecorderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The table programs unerased flash on purpose: the model must refuse it.
        ExpectViolations();
        devices.nand = MakeDevice(
            "nand", sim_test_support::Nand(mtd_contract::kNandSize / mtd_contract::kNandBlock,
                                           {mtd_contract::kNandBadBlock}));
        devices.nor = MakeDevice(
            "nor", sim_test_support::Nor(mtd_contract::kNorSize / mtd_contract::kNorBlock,
                                         mtd_contract::kNorBlock));
        flashmodel::Geometry window = sim_test_support::Nor(
            mtd_contract::kNorWindowSize / mtd_contract::kNorBlock, mtd_contract::kNorBlock);
        window.chip = "nor";
        window.offset = mtd_contract::kNorWindowOffset;
        devices.nor_window = MakeDevice("nor-window", window);
    }

    flashmodel::Counters counters(const std::string& path) {
        flashmodel::Counters c{};
        OpenDevice(path)->counters(&c);
        return c;
    }

    mtd_contract::Devices devices;
};

TEST_F(MtdContract, FlashModelAnswersAsTheTableSays) {
    for (const mtd_contract::InfoCase& c : mtd_contract::info_cases()) {
        mtd_contract::run_info_case(c, devices, Column::Model);
    }
    for (const mtd_contract::Case& c : mtd_contract::cases()) {
        mtd_contract::run_case(c, devices, Column::Model);
    }
    // What the kernel silently ANDs, the model refuses and counts: once on each device.
    EXPECT_EQ(counters(devices.nand).refused_writes, 1u);
    EXPECT_EQ(counters(devices.nor).refused_writes, 1u);
}

// A difference without a reason, or a reason without a difference, is a table fault.
TEST(MtdContractTable, EveryDeliberateDifferenceIsExplained) {
    for (const mtd_contract::Case& c : mtd_contract::cases()) {
        bool explained = c.why_they_differ != nullptr && std::strlen(c.why_they_differ) > 0;
        EXPECT_EQ(mtd_contract::differs(c), explained) << c.name;
    }
    for (const mtd_contract::InfoCase& c : mtd_contract::info_cases()) {
        EXPECT_EQ(mtd_contract::differs(c), c.why_they_differ != nullptr);
    }
}

}  // namespace
