// The MTD contract against the Linux MTD drivers. Runs only inside the test VM
// (scripts/vm-test.sh): it erases and writes the devices it is given, so it refuses
// anything but a nandsim and an mtdram device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "device/mtd_contract.h"

namespace {

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool inside_test_vm() {
    return first_line("/proc/cmdline").find("vmtest.script=") != std::string::npos;
}

// The driver's name of the MTD device behind a character node (the VM renumbers the
// nodes to the recorder's numbers, so the name comes from the node's minor number).
std::string driver_name(const char* node) {
    struct stat st {};
    if (::stat(node, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return "";
    }
    return first_line("/sys/class/mtd/mtd" + std::to_string(minor(st.st_rdev) / 2) + "/name");
}

TEST(KernelMtdContract, KernelAnswersAsTheTableSays) {
    const char* nand = std::getenv("MTD_CONTRACT_NAND");
    const char* nor = std::getenv("MTD_CONTRACT_NOR");
    if (!inside_test_vm() || nand == nullptr || nor == nullptr) {
        GTEST_SKIP() << "runs only in the test VM (scripts/vm-test.sh)";
    }
    ASSERT_EQ(driver_name(nand).rfind("NAND simulator", 0), 0u) << nand << " is not nandsim's";
    ASSERT_EQ(driver_name(nor), "mtdram test device") << nor << " is not mtdram's";
    mtdcontract::Devices devices{nand, nor};
    for (const mtdcontract::InfoCase& c : mtdcontract::info_cases()) {
        mtdcontract::run_info_case(c, devices, mtdcontract::Column::Kernel);
    }
    for (const mtdcontract::Case& c : mtdcontract::cases()) {
        mtdcontract::run_case(c, devices, mtdcontract::Column::Kernel);
    }
}

}  // namespace
