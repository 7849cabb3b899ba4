// The MTD contract against the Linux MTD drivers, in the test VM.
#include <gtest/gtest.h>

#include <cstdio>

#include "device/mtd_contract.h"
#include "device/vm_devices.h"

namespace {

TEST(KernelMtdContract, KernelAnswersAsTheTableSays) {
    vm_devices::Devices vm;
    std::string why_not;
    if (!vm_devices::find(&vm, &why_not)) {
        GTEST_SKIP() << why_not;
    }
    mtd_contract::Devices devices{vm.nand, vm.nor, vm.nor_window};
    if (!vm.nor_window.empty()) {
        // The cases reach the window's bytes through the chip at kNorWindowOffset plus an offset,
        // so with a window elsewhere they would fail step after step. The assertion stops the test
        // before that.
        ASSERT_EQ(vm.nor_window_offset, mtd_contract::kNorWindowOffset)
            << vm.nor_window << " is not where the table's window lies in mtdram";
    }
    // A kernel without mtdram (the ARM one) leaves out the NOR rows, and only those.
    auto left_out_here = [&](mtd_contract::Device d) {
        // The window counts as NOR too, so an empty NOR path drops the rows of both devices.
        return d != mtd_contract::Device::Nand && vm.nor.empty();
    };
    auto case_left_out = [&](const mtd_contract::Case& c) {
        // A case goes as a whole even if just one step needs the missing device, because run_case
        // opens all the devices of a case before its first step.
        for (mtd_contract::Device d : mtd_contract::devices_of(c)) {
            if (left_out_here(d)) {
                return true;
            }
        }
        return false;
    };
    int left_out = 0;
    for (const mtd_contract::InfoCase& c : mtd_contract::info_cases()) {
        if (left_out_here(c.device)) {
            ++left_out;
            continue;
        }
        mtd_contract::run_info_case(c, devices, mtd_contract::Column::Kernel);
    }
    for (const mtd_contract::Case& c : mtd_contract::cases()) {
        if (case_left_out(c)) {
            ++left_out;
            continue;
        }
        mtd_contract::run_case(c, devices, mtd_contract::Column::Kernel);
    }
    // The count is of table entries, an info row or a case being one each, whatever its number of
    // steps.
    if (left_out > 0) {
        std::printf("%d NOR rows left out: this kernel has no mtdram\n", left_out);
    }
}

}  // namespace
