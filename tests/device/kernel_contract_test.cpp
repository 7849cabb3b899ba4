// The MTD contract against the Linux MTD drivers, in the test VM.
#include <gtest/gtest.h>

#include <cstdio>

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
    // A kernel without mtdram (the ARM one) leaves out the NOR rows, and only those.
    auto left_out_here = [&](mtdcontract::Device d) {
        return d == mtdcontract::Device::Nor && vm.nor.empty();
    };
    int left_out = 0;
    for (const mtdcontract::InfoCase& c : mtdcontract::info_cases()) {
        if (left_out_here(c.device)) {
            ++left_out;
            continue;
        }
        mtdcontract::run_info_case(c, devices, mtdcontract::Column::Kernel);
    }
    for (const mtdcontract::Case& c : mtdcontract::cases()) {
        if (left_out_here(c.device)) {
            ++left_out;
            continue;
        }
        mtdcontract::run_case(c, devices, mtdcontract::Column::Kernel);
    }
    if (left_out > 0) {
        std::printf("%d NOR rows left out: this kernel has no mtdram\n", left_out);
    }
}

}  // namespace
