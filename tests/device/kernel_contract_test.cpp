// The MTD contract against the Linux MTD drivers, in the test VM.
#include <gtest/gtest.h>

#include "device/mtd_contract.h"
#include "device/vm_devices.h"

namespace {

TEST(KernelMtdContract, KernelAnswersAsTheTableSays) {
    vmdevices::Devices vm;
    std::string why_not;
    if (!vmdevices::find(&vm, &why_not)) {
        GTEST_SKIP() << why_not;
    }
    mtdcontract::Devices devices{vm.nand, vm.nor};
    for (const mtdcontract::InfoCase& c : mtdcontract::info_cases()) {
        mtdcontract::run_info_case(c, devices, mtdcontract::Column::Kernel);
    }
    for (const mtdcontract::Case& c : mtdcontract::cases()) {
        mtdcontract::run_case(c, devices, mtdcontract::Column::Kernel);
    }
}

}  // namespace
