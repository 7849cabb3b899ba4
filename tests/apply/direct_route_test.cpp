// The direct route's steps around the partition writes: the customisation archive with
// the neutral boot logo, and the slave boot loader fix-up on the release boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/apply_fixture.h"
#include "shared/recorded_versions.h"

namespace {

constexpr int kKernel = 3, kLogo = 7, kCustom = 10, kSlaveUboot = 11, kSlaveKernel = 12;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Text(const std::string& path) {
    std::vector<unsigned char> bytes = testcommon::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class DirectRoute : public ApplyTest {};

TEST_F(DirectRoute, CustomisationComesBeforeTheWritesAndItsArchiveFailureIsNotThePasses) {
    struct Case {
        const char* what;
        uint16_t types;
        const char* logoFail;  // /.sim/fail/flash_tool, or nullptr
        int result;
        bool customised;
        bool withLogo = true;  // the package carries a neutral boot logo
    };
    const Case cases[] = {
        // The archive is no archive: said in the log, and the pass goes on.
        {"kernel pass", UPDATE_TYPE_UIMAGE, nullptr, 0, true},
        {"boot loader pass", UPDATE_TYPE_UBOOT, nullptr, 0, false},
        // The logo program's exit status is the pass's result: no write follows.
        {"logo write fails", UPDATE_TYPE_UIMAGE, "status=3\n", 3, true},
        // No empty logo is written over the device's own; the archive still comes.
        {"no neutral logo", UPDATE_TYPE_UIMAGE, nullptr, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.withLogo) {
            MakePackage({{kKernel, 4096}, {kLogo, 2048}, {kCustom, 3000}, {0, 4096}});
        } else {
            MakePackage({{kKernel, 4096}, {kCustom, 3000}, {0, 4096}});
        }
        if (c.logoFail != nullptr) {
            testcommon::WriteFile("/.sim/fail/flash_tool", c.logoFail);
        }
        std::vector<uint64_t> before = AllDevices();
        EXPECT_EQ(Apply(c.types), c.result);
        std::vector<std::string> log = LogLines();
        EXPECT_TRUE(Has(log, "customization length: 3000."));
        EXPECT_EQ(Has(log, "update custom file."), c.customised && c.result == 0);
        EXPECT_EQ(Has(log, "load custom failed."), c.customised && c.result == 0);
        EXPECT_EQ(Has(log, "UPDATE_LoadLogoFile bootlogo_non.gz failed."), c.result != 0);
        EXPECT_EQ(Contains(Text("/.sim/calls.log"), "flash_tool w /tmp/bootlogo_non.gz"),
                  c.customised && c.withLogo);
        if (c.result != 0) {
            EXPECT_EQ(AllDevices(), before);
        } else if (c.types == UPDATE_TYPE_UIMAGE) {
            ExpectWritten("/dev/mtd4", kKernel);
        }
        ::unlink("/.sim/fail/flash_tool");
    }
}

TEST_F(DirectRoute, CrossingTheSlaveReleaseBoundaryFixesTheBootCommandAndWritesTheLoader) {
    const std::string layout0 =
        "sf probe 0;sf read 0x61000000 0x100000 0x300000;sf read 0x62000000 0x400000 "
        "0x200000;bootm 0x61000000 0x62000000";
    struct Case {
        const char* what;
        const char* local;
        const char* image;
        bool bootCommand;  // the NVRAM holds a slave boot command
        bool fixed;        // the fix-up runs and the slave boot loader is written
        bool failed;
    };
    const Case cases[] = {
        // First, while the slave partitions are still blank: this one must leave them so.
        {"no boot command to fix", "B3118P15L03C00107", "B3120P16L03C00107", false, false, true},
        {"18 to 20 on line 31", "B3118P15L03C00107", "B3120P16L03C00107", true, true, false},
        {"19 to 20 on line 31", "B3119P15L03C00107", "B3120P16L03C00107", true, false, false},
        {"18 to 20 on line 32", "B3218P15L03C00107", "B3220P16L03C00107", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::snprintf(LocalPubVersion, sizeof LocalPubVersion, "%s", c.local);
        std::snprintf(ImagePubVersion, sizeof ImagePubVersion, "%s", c.image);
        testcommon::WriteFile("/dev/hal_nvram",
                              c.bootCommand ? "slave_bootcmd=" + layout0 + "\n" : std::string());
        MakePackage({{kKernel, 4096}, {kSlaveUboot, 4096}, {kSlaveKernel, 4096}});
        std::vector<uint64_t> before = AllDevices();
        int result = Apply(UPDATE_TYPE_UIMAGE);
        EXPECT_EQ(result != 0, c.failed);
        std::vector<uint64_t> after = AllDevices();
        if (c.fixed) {
            ExpectWritten("/dev/mtd9", kSlaveUboot);
            EXPECT_TRUE(Contains(Text("/dev/hal_nvram"), "bootm 0x91000000 0x92000000"));
        } else {
            EXPECT_EQ(before[9], after[9]);
        }
        // A failed fix-up stops the pass before the slave images.
        if (c.failed) {
            EXPECT_EQ(before[10], after[10]);
        } else {
            ExpectWritten("/dev/mtd10", kSlaveKernel);
        }
        LocalPubVersion[0] = ImagePubVersion[0] = '\0';
    }
}

}  // namespace
