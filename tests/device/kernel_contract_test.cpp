// The MTD contract against the Linux MTD drivers, in the test VM.
#include <gtest/gtest.h>

#include "device/mtd_contract.h"
#include "device/vm_devices.h"

namespace {

TEST(KernelMtdContract, KernelAnswersAsTheTableSays) {
    vm_devices::Devices vm;
    std::string why_not;
    if (!vm_devices::find(&vm, &why_not)) {
        GTEST_SKIP() << why_not;
    }
    mtd_contract::Devices devices{vm.nand, vm.nor};
    for (const mtd_contract::InfoCase& c : mtd_contract::info_cases()) {
        mtd_contract::run_info_case(c, devices, mtd_contract::Column::Kernel);
    }
    for (const mtd_contract::Case& c : mtd_contract::cases()) {
        mtd_contract::run_case(c, devices, mtd_contract::Column::Kernel);
    }
}

}  // namespace
