#include "package/unpack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/package_fixture.h"
#include "package/subimage_table.h"

namespace {

using testcommon::MakeDir;
using testcommon::Pattern;
using testcommon::ReadFile;
using testcommon::WriteFile;
using testing::HasSubstr;

// 256 KiB. The lengths below test the chunk boundaries only as long as this matches the size in
// which the unpacker copies.
constexpr uint32_t kChunk = 0x40000;

TEST(UnpackFile, CopiesExactlyTheImageAcrossChunks) {
    const std::string dir = MakeDir("unpack");
    const std::string pkg = dir + "/Program.bin";
    // The longest copy ends at 4099 + 787209 = 791308 of 796305 bytes. The data left behind it
    // would show up in the output if the copy ran on too far.
    const std::string data = Pattern(4096 + 3 * kChunk + 777 + 5000, 11);
    WriteFile(pkg, data);
    const std::string out = dir + "/out";
    // Lengths around the chunk size, at an offset that is not chunk aligned.
    for (uint32_t length : {1u, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 777}) {
        ASSERT_EQ(UPDATE_UnpackFile(pkg.c_str(), 4099, length, out.c_str()), 0) << length;
        EXPECT_EQ(ReadFile(out), data.substr(4099, length)) << length;
    }
}

TEST(UnpackFile, ZeroLengthGivesEmptyFileWithOpenMode) {
    const std::string dir = MakeDir("unpack");
    const std::string pkg = dir + "/Program.bin";
    WriteFile(pkg, Pattern(5000, 1));
    const std::string out = dir + "/out";
    // The target already has content, so a zero-length copy must truncate it and not merely write
    // nothing.
    WriteFile(out, "old contents");
    // The mask is fixed so that the mode can be compared exactly: 0777 with 022 masked out gives
    // 0755. It belongs to the whole process and is therefore put back afterwards.
    const mode_t old_mask = umask(022);
    ASSERT_EQ(UPDATE_UnpackFile(pkg.c_str(), 4096, 0, out.c_str()), 0);
    EXPECT_EQ(ReadFile(out), "");
    // A new name is needed because the mode passed to open applies only when the file is created.
    const std::string fresh = dir + "/fresh";
    ASSERT_EQ(UPDATE_UnpackFile(pkg.c_str(), 4096, 10, fresh.c_str()), 0);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(UnpackFile, PackageEndingBeforeTheImageIsAFailure) {
    const std::string dir = MakeDir("unpack");
    const std::string pkg = dir + "/Program.bin";
    const std::string data = Pattern(4096 + kChunk + 100, 2);
    WriteFile(pkg, data);
    const std::string out = dir + "/out";
    // After offset 4096 the package holds 262244 bytes. Asking for 262245 misses 1, and asking for
    // 524288 misses 262044, which is kChunk - 100. For a start beyond the end, only the image's
    // own length counts as missing, not the gap before it.
    const struct {
        uint32_t Offset, Length, Missing;
    } cases[] = {
        {4096, kChunk + 101, 1},           // one byte short, in the second chunk
        {4096, 2 * kChunk, kChunk - 100},  // short by most of a chunk
        {100000000, 1, 1},                 // starts beyond the end
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_UnpackFile(pkg.c_str(), c.Offset, c.Length, out.c_str()), -1);
        EXPECT_THAT(
            testing::internal::GetCapturedStdout(),
            HasSubstr("ends " + std::to_string(c.Missing) + " bytes before the end of the image"))
            << c.Offset << " " << c.Length;
        // Nothing cut short is left to pass for the image.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.Offset << " " << c.Length;
    }
}

TEST(UnpackFile, ReportsUnopenablePackageAndTarget) {
    const std::string dir = MakeDir("unpack");
    const std::string pkg = dir + "/Program.bin";
    WriteFile(pkg, Pattern(5000, 3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(UPDATE_UnpackFile((dir + "/none").c_str(), 0, 1, (dir + "/o").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Get Binfile: " + dir + "/none failed\n");
    testing::internal::CaptureStdout();
    // The parent directory does not exist, so the target cannot be created although the package
    // opens.
    EXPECT_EQ(UPDATE_UnpackFile(pkg.c_str(), 0, 1, (dir + "/no/dir").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "open pszUnpackFileName file:" + dir + "/no/dir. fail\n");
}

TEST(UnpackUpdateTool, WritesTheEntryToTmpBusybox) {
    const std::string dir = MakeDir("unpack");
    const std::string tool = Pattern(kChunk + 3, 4);
    WriteFile(dir + "/tool", tool);
    WriteFile(dir + "/prog", Pattern(10, 5));
    const std::string pkg = testcommon::BuildPackage(
        dir, {"--image", "4=" + dir + "/prog", "--image", "8=" + dir + "/tool"});
    SubImageTablePtr table = UPDATE_ReadSubImageTable(pkg.c_str());
    ASSERT_TRUE(table);
    ASSERT_EQ(UPDATE_UnpackUpdateTool(table->Entry(8), pkg.c_str()), 0);
    EXPECT_EQ(ReadFile("/tmp/busybox"), tool);
}

}  // namespace
