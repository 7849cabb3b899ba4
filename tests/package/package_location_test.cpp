/*
 * Checks how a package path is split into its directory and whether the package must be moved to a
 * RAM file system first. The split is tested on strings alone, with buffer sizes at the edge of
 * what fits. The location tests ask the real file system, with one file below a fresh temporary
 * directory and one in the build directory. Captured output is part of the result, since one
 * return value can stand for several reasons.
 */
#include "package/package_location.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include "common/package_fixture.h"

namespace {

using testing::HasSubstr;

TEST(GetBinDir, DirectoryPartOfThePackagePath) {
    const std::string long_dir = "/mnt/usb/" + std::string(502, 'd') + "/";  // 512 characters
    // The directory is what stands before "Program.bin", which is matched by case and need not end
    // the path. Size counts the terminating null: "/tmp/" has 5 characters, so 6 is enough and 5
    // is not. In the 511-character row the cut drops the last slash, and the directory comes back
    // without one.
    const struct {
        std::string Path;
        size_t Size;
        int Result;
        std::string Dir;
    } cases[] = {
        {"Program.bin", 512, 0, "."},
        {"/tmp/Program.bin", 512, 0, "/tmp/"},
        {"/mnt/usb/sda1/update/Program.bin", 512, 0, "/mnt/usb/sda1/update/"},
        {"/mnt/usb/Program.bin.old", 512, 0, "/mnt/usb/"},
        {"/tmp/Program.bin", 6, 0, "/tmp/"},
        {"/tmp/Program.bin", 5, -1, ""},
        {long_dir.substr(0, 511) + "Program.bin", 512, 0, long_dir.substr(0, 511)},
        {long_dir + "Program.bin", 512, -1, ""},
        {"/tmp/program.bin", 512, -1, ""},
        {"Program.bin", 1, -1, ""},
        {"Program.bin", 0, -1, ""},
    };
    for (const auto& c : cases) {
        // Larger than any Size in the table, so the limit under test is the argument and not the
        // array.
        char dir[600] = "untouched";
        testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_GetBinDir(c.Path.c_str(), dir, c.Size), c.Result) << c.Path;
        const std::string said = testing::internal::GetCapturedStdout();
        if (c.Result == 0) {
            EXPECT_EQ(std::string(dir), c.Dir) << c.Path;
            EXPECT_EQ(said, "");
        }
    }
}

TEST(GetBinDir, MessagesNameTheReason) {
    char dir[512];
    testing::internal::CaptureStdout();
    UPDATE_GetBinDir("/tmp/image.bin", dir, sizeof dir);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "update invalid bin file /tmp/image.bin (no Program.bin).\n");
    // The directory part is 1 + 600 + 1 = 602 characters, and the stated maximum is sizeof dir - 1
    // = 511.
    const std::string path = "/" + std::string(600, 'x') + "/Program.bin";
    testing::internal::CaptureStdout();
    UPDATE_GetBinDir(path.c_str(), dir, sizeof dir);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "update invalid bin file " + path + " (unexpected size 602, max 511).\n");
    // A bare file name that does not fit fails too, but without a message.
    testing::internal::CaptureStdout();
    UPDATE_GetBinDir("Program.bin", dir, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Inside the recorder /tmp is tmpfs, and the build directory is bound from the host's
// ordinary disk.
TEST(PackageLocation, RamFileSystemAgainstOrdinaryDisk) {
    const std::string disk_file = std::string(BUILD_DIR) + "/CMakeCache.txt";
    struct statfs disk {};
    ASSERT_EQ(statfs(disk_file.c_str(), &disk), 0);
    // The disk expectations below hold only if the build directory is not itself on one of the two
    // accepted types.
    if (disk.f_type == 0x01021994 ||
        disk.f_type == static_cast<decltype(disk.f_type)>(0x858458f6)) {
        GTEST_SKIP() << "the build directory is on a RAM file system here";
    }
    const std::string dir = testcommon::MakeDir("loc");
    const std::string ram_file = dir + "/Program.bin";
    testcommon::WriteFile(ram_file, "x");

    EXPECT_EQ(UPDATE_IsRamFs(ram_file.c_str()), 1);
    EXPECT_EQ(UPDATE_NeedRelocate(ram_file.c_str()), 0);

    testing::internal::CaptureStdout();
    // 0 is also the answer for a file that cannot be queried, so only the message tells the two
    // cases apart.
    EXPECT_EQ(UPDATE_IsRamFs(disk_file.c_str()), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("(neither 0x1021994 nor 0x858458f6).\n"));
    EXPECT_EQ(UPDATE_NeedRelocate(disk_file.c_str()), 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_IsRamFs("/tmp/no/such/file"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "update check fs of file /tmp/no/such/file error No such file or directory.\n");
    // A path that cannot be checked counts as needing the move, although it begins with /tmp.
    EXPECT_EQ(UPDATE_NeedRelocate("/tmp/no/such/Program.bin"), 1);
}

TEST(PackageLocation, TmpProgramBinNeverRelocatesWithoutAsking) {
    // Decided by the path alone: no file, no file-system query, no message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_NeedRelocate("/tmp/Program.bin"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
