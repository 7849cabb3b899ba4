/*
 * Checks that the sub-image table is read back as the package builder wrote it, and that damaged
 * headers are refused or cut down to whole entries. The tests build a real package, then rewrite
 * its bytes around the count at 2048 and the entries from 2052. A missing entry is expected to
 * read as all zeros, so positions can be asked for without a prior range check.
 */
#include "package/subimage_table.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/package_fixture.h"

namespace {

using testcommon::BuildPackage;
using testcommon::MakeDir;
using testcommon::PatchFile;
using testcommon::Pattern;
using testcommon::WriteFile;
using testing::HasSubstr;

// The four bytes of the count as they lie in memory, ready to be spliced between two parts of a
// package.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

bool IsAbsent(const SUB_IMAGE_S& e) {
    // The whole entry is compared, so a leftover name or reserved word also makes it present.
    static const SUB_IMAGE_S zero{};
    return std::memcmp(&e, &zero, sizeof e) == 0;
}

TEST(SubImageTable, BuilderOutputReadsBack) {
    const std::string dir = MakeDir("table");
    WriteFile(dir + "/kernel", Pattern(5000, 1));
    WriteFile(dir + "/prog", Pattern(70000, 2));
    const std::string pkg = BuildPackage(dir, {"--image", "3=" + dir + "/kernel,flash=0x20000",
                                               "--image", "4=" + dir + "/prog,name=program.img"});
    SubImageTablePtr table = UPDATE_ReadSubImageTable(pkg.c_str());
    ASSERT_TRUE(table);
    // The count is the highest position plus one, not the number of images: two images at 3 and 4
    // give 5, with positions 0 to 2 empty.
    EXPECT_EQ(table->SubImageCount, 5u);
    for (uint32_t pos : {0u, 1u, 2u}) {
        EXPECT_TRUE(IsAbsent(table->Entry(pos))) << pos;
    }
    const SUB_IMAGE_S& kernel = table->Entry(3);
    EXPECT_STREQ(kernel.FileName, "kernel");
    EXPECT_EQ(kernel.FileLength, 5000u);
    EXPECT_EQ(kernel.FileOffset, 4096u);
    EXPECT_EQ(kernel.FlashOffset, 0x20000u);
    const SUB_IMAGE_S& prog = table->Entry(4);
    EXPECT_STREQ(prog.FileName, "program.img");
    EXPECT_EQ(prog.FileLength, 70000u);
    // Images follow each other without padding, so the second starts at 9096.
    EXPECT_EQ(prog.FileOffset, 4096u + 5000u);
    EXPECT_EQ(prog.Reserved, 0u);
    EXPECT_TRUE(IsAbsent(table->Entry(5)));
    // Positions at or past the count must give the empty entry instead of reading outside the
    // table.
    EXPECT_TRUE(IsAbsent(table->Entry(0xFFFFFFFFu)));
}

TEST(SubImageTable, RefusesWhatTheHeaderCannotHold) {
    const std::string dir = MakeDir("table");
    WriteFile(dir + "/img", "x");
    const std::string pkg = BuildPackage(dir, {"--image", "0=" + dir + "/img"});
    const std::string good = testcommon::ReadFile(pkg);
    // Fifteen entries would end at 2052 + 15 * 144 = 4212, beyond 4096, where the images begin.
    // 0x1C71C71D * 144 is 2^36 + 80, which leaves only 80 in 32 bits, so a check on a wrapped
    // product would let it pass.
    const struct {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"count 0", good.substr(0, 2048) + U32(0) + good.substr(2052)},
        {"count 15", good.substr(0, 2048) + U32(15) + good.substr(2052)},
        {"count whose table overflows 32 bits",
         good.substr(0, 2048) + U32(0x1C71C71D) + good.substr(2052)},
        {"count 0xFFFFFFFF", good.substr(0, 2048) + U32(0xFFFFFFFF) + good.substr(2052)},
        {"file ends inside the count", good.substr(0, 2050)},
        {"file ends before the count", good.substr(0, 1000)},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        WriteFile(pkg, c.Bytes);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(UPDATE_ReadSubImageTable(pkg.c_str())) << c.What;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Read image file failed. BinFile:" + pkg + "\n")
            << c.What;
    }
    testing::internal::CaptureStdout();
    // A file that cannot be opened has a message of its own, unlike the unreadable headers above.
    EXPECT_FALSE(UPDATE_ReadSubImageTable((dir + "/none").c_str()));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Get patifition failed."));
}

TEST(SubImageTable, ShortTableKeepsOnlyWholeEntries) {
    const std::string dir = MakeDir("table");
    WriteFile(dir + "/a", "aaaa");
    WriteFile(dir + "/b", "bbbb");
    const std::string pkg =
        BuildPackage(dir, {"--image", "0=" + dir + "/a", "--image", "1=" + dir + "/b"});
    const std::string good = testcommon::ReadFile(pkg);
    // Claim five entries; the file ends 140 bytes into entry 1 (its reserved word missing).
    WriteFile(pkg, good.substr(0, 2048) + U32(5) + good.substr(2052, 144 + 140));
    testing::internal::CaptureStdout();
    SubImageTablePtr table = UPDATE_ReadSubImageTable(pkg.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sub image count 5\n");
    ASSERT_TRUE(table);
    // The count keeps the claimed value although just entry 0 was complete. Entry 1 has 140 of its
    // 144 bytes, and those must not show through as a half-filled entry.
    EXPECT_EQ(table->SubImageCount, 5u);
    EXPECT_EQ(table->Entry(0).FileLength, 4u);
    for (uint32_t pos = 1; pos < 5; ++pos) {
        EXPECT_TRUE(IsAbsent(table->Entry(pos))) << pos;
    }
}

}  // namespace
