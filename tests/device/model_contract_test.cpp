// The MTD contract against the flash model, on devices shaped like the ones the test VM
// gives the kernel (scripts/vm-test.sh runs the same table there).
#include <gtest/gtest.h>

#include <cstring>

#include "device/mtd_contract.h"
#include "sim/sim_test_support.h"

namespace {

using mtdcontract::Column;

class MtdContract : public simtest::RecorderTest {
  protected:
    void SetUp() override {
        RecorderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The table programs unerased flash on purpose: the model must refuse it.
        ExpectViolations();
        devices.nand =
            MakeDevice("nand", simtest::Nand(mtdcontract::kNandSize / mtdcontract::kNandBlock,
                                             {mtdcontract::kNandBadBlock}));
        devices.nor = MakeDevice("nor", simtest::Nor(mtdcontract::kNorSize / mtdcontract::kNorBlock,
                                                     mtdcontract::kNorBlock));
    }

    flashmodel::Counters counters(const std::string& path) {
        flashmodel::Counters c{};
        OpenDevice(path)->counters(&c);
        return c;
    }

    mtdcontract::Devices devices;
};

TEST_F(MtdContract, FlashModelAnswersAsTheTableSays) {
    for (const mtdcontract::InfoCase& c : mtdcontract::info_cases()) {
        mtdcontract::run_info_case(c, devices, Column::Model);
    }
    for (const mtdcontract::Case& c : mtdcontract::cases()) {
        mtdcontract::run_case(c, devices, Column::Model);
    }
    // What the kernel silently ANDs, the model refuses and counts: once on each device.
    EXPECT_EQ(counters(devices.nand).refused_writes, 1u);
    EXPECT_EQ(counters(devices.nor).refused_writes, 1u);
}

// A difference without a reason, or a reason without a difference, is a table fault.
TEST(MtdContractTable, EveryDeliberateDifferenceIsExplained) {
    for (const mtdcontract::Case& c : mtdcontract::cases()) {
        bool explained = c.why_they_differ != nullptr && std::strlen(c.why_they_differ) > 0;
        EXPECT_EQ(mtdcontract::differs(c), explained) << c.name;
    }
    for (const mtdcontract::InfoCase& c : mtdcontract::info_cases()) {
        EXPECT_EQ(mtdcontract::differs(c), c.why_they_differ != nullptr);
    }
}

}  // namespace
