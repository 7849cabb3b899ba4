// Whether an update must rewrite the environment copies, and for which block size.
#include "bootenv/env_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootenv/bootenv_files.h"
#include "bootenv/env_generation.h"
#include "shared/recorded_versions.h"
#include "version/recorder_files.h"

namespace {

using bootenv_files::Console;

// The rows fix the boundary: B1022P15 with a suffix and the rows above it give 0x20000, B1022P14
// and the rows below it give 0x80000. The order is that of text, not of numbers, so B1022P1 and
// the bare prefix B102 count as older, and so does an empty version.
TEST(EnvGeneration, BlockSizeFromThePackageVersion) {
    // The 0xff row gives 0x20000 only if that byte ranks above '2'; as a signed char it would be
    // negative and rank below. Its literal is split in two because the 0 after \xff would
    // otherwise be read as one more hex digit.
    const struct {
        const char* version;
        uint32_t size;
    } cases[] = {
        {"B1022P15L03C00107", 0x20000},
        {"B1022P16", 0x20000},
        {"B1023P00", 0x20000},
        {"B1090P00", 0x20000},
        {"B1022P14", 0x80000},
        {"B1021P99", 0x80000},
        {"B1022P1", 0x80000},
        {"B102", 0x80000},
        {"", 0x80000},
        {"B10\xff"
         "0P00",
         0x20000},  // bytes compare unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_nvram_EnvBlockSize(c.version), c.size) << c.version;
    }
}

TEST(EnvDecision, Table) {
    const char* kInner = "KXLPV720R005B16SP03";
    // The excluded boards are paired with an old image and an old boot loader, either of which
    // asks for an update in other rows, so their 0 can come only from the board name. In the
    // Unknown row 'U' sorts before 'V', so a plain compare with V158 would call that boot loader
    // old and give 1.
    const struct {
        const char* what;
        const char* inner;
        const char* board;
        const char* image;
        const char* rev;
        int need;
        // The whole console text, which tells whether the image or the boot loader asked for the
        // update; empty demands silence.
        const char* says;
    } cases[] = {
        {"excluded board", kInner, "ZPH-C710-T08@32-K", "B1021P00", "V157", 0, ""},
        {"second excluded board", kInner, "ZPH-C710-T08@64-K", "B1021P00", "V157", 0, ""},
        {"a longer board name is not excluded", kInner, "ZPH-C710-T08@32-KX", "B1021P00", "V158", 1,
         "Image need to update env\n"},
        {"older generation image, whatever the boot loader", "WTQDV640R009B28", "NVR", "B1021P99",
         "V199", 1, "Image need to update env\n"},
        {"22 and 14 is still the older generation", kInner, "NVR", "B1022P14", "V158", 1,
         "Image need to update env\n"},
        {"new image on an old boot loader", kInner, "NVR", "B1022P15", "V157", 1,
         "Local need to update env\n"},
        {"new image on a new boot loader", kInner, "NVR", "B1022P15", "V158", 0, ""},
        {"newer release on an old boot loader", kInner, "NVR", "B1023P00", "V100", 1,
         "Local need to update env\n"},
        {"unreadable boot loader revision", kInner, "NVR", "B1022P15", "Unknown", 0, ""},
        {"a short revision compares lower", kInner, "NVR", "B1022P15", "V1", 1,
         "Local need to update env\n"},
        {"another family", "KXLPV720R005B17", "NVR", "B1021P00", "V100", 0, ""},
        {"a cut family prefix", "KXLPV720R005B1", "NVR", "B1021P00", "V100", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither valid answer, so a call that assigned nothing would fail the check below.
        int need = -1;
        EXPECT_EQ(
            Console([&] { need = update_nvram_DecideUpdateEnv(c.inner, c.board, c.image, c.rev); }),
            c.says);
        EXPECT_EQ(need, c.need);
    }
}

// The decision reads the recorded versions and the board's pseudo-files.
TEST(EnvDecisionProbes, ReadTheRecorder) {
    SKIP_OUTSIDE_RECORDER();
    recorder_files::Saved saved({"/proc/board_type", "/proc/uboot_rev"});
    std::strcpy(LocalInnerVersion, "KXLPV720R005B16SP03");
    std::strcpy(ImagePubVersion, "B1022P15L03C00107");
    ASSERT_TRUE(testcommon::WriteFile("/proc/board_type", "HI3536_NVR\n"));
    ASSERT_TRUE(testcommon::WriteFile("/proc/uboot_rev", "V157_20170101\n"));
    // This image is of the new generation, so the boot loader alone decides: V157 needs the
    // update, V158 below does not.
    EXPECT_EQ(update_nvram_NeedUpdateEnv(), 1);
    ASSERT_TRUE(testcommon::WriteFile("/proc/uboot_rev", "V158_20190703\n"));
    EXPECT_EQ(update_nvram_NeedUpdateEnv(), 0);
    ASSERT_TRUE(testcommon::WriteFile("/proc/board_type", "ZPH-C710-T08@64-K\n"));
    ASSERT_TRUE(testcommon::WriteFile("/proc/uboot_rev", "V157_20170101\n"));
    // The same V157 gave 1 above, so this 0 comes from the board name, which matches although the
    // file ends in a newline.
    EXPECT_EQ(update_nvram_NeedUpdateEnv(), 0);
    {
        // Unreadable probes: "Unknown" for both, so the new boot loader needs nothing.
        recorder_files::ProcHidden hidden;
        // Must hold before the next check means anything: the files still name an excluded board,
        // which would give 0 as well.
        ASSERT_TRUE(hidden.Ok());
        EXPECT_EQ(update_nvram_NeedUpdateEnv(), 0);
    }
}

}  // namespace
