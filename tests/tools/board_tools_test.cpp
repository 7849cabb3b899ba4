// mkpackage and pkginfo against a board's layout: roles, partition sizes, the images an
// "all" update writes.
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/package_fixture.h"

namespace {

using testcommon::MakeDir;
using testcommon::Pattern;
using testcommon::ReadFile;
using testcommon::RunTool;
using testcommon::ToolRun;
using testcommon::WriteFile;
using testing::HasSubstr;
using testing::Not;

// 8388608 bytes, the size the reports give for partition kernel. The oversized cases use a file
// one byte longer, 8388609, the smallest size that must be refused.
constexpr long kKernelPartition = 0x800000;  // key 7

// Starts an mkpackage command line with the head texts; callers append images and other options.
// It gives no --board-key, so a caller that adds none gets the default board, which pkginfo
// reports as key 7.
std::vector<std::string> Head(const std::string& out) {
    return {"-o", out, "--inner", "INN", "--pub", "PUB", "--board", "BOARD"};
}

// pkginfo's report names a table position as "position N" or "image N", and lists the
// positions an update writes on its "all-writes:" line; a package holds positions 0 to 13.
bool NamesAPositionPastTheTable(const std::string& report) {
    constexpr int kPositions = 14;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        // On this line the numbers follow part names, as in "kernel 3, program 4", so a number
        // counts as a position whatever word stands before it.
        const bool allWrites = line.find("all-writes:") != std::string::npos;
        std::istringstream words(line);
        std::string previous;
        std::string word;
        while (words >> word) {
            const bool named = allWrites || previous == "position" || previous == "image";
            // The digit test comes first because std::stol throws on a word such as "kernel". stol
            // stops after the digits, so "12:" gives 12 and "13," gives 13. The cast keeps a
            // negative char out of isdigit, where it would be undefined.
            if (named && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
                std::stol(word) >= kPositions) {
                return true;
            }
            previous = word;
        }
    }
    return false;
}

// Gives one --image option per role, naming a file in dir called like the role: "tool" becomes
// --image tool=dir/tool. The files must exist before the tool runs; nothing is created here.
std::vector<std::string> Images(const std::string& dir, const std::vector<std::string>& roles) {
    std::vector<std::string> args;
    for (const std::string& role : roles) {
        args.insert(args.end(), {"--image", role + "=" + dir + "/" + role});
    }
    return args;
}

// Each case is a build whose status and messages are checked, followed by a pkginfo report if it
// succeeded. A missing slave image is a warning by default and an error with --strict; an
// oversized image is an error by default and passes with --allow-oversize.
TEST(BoardTools, PackagesCheckedAgainstTheBoard) {
    const std::string dir = MakeDir("board");
    for (const char* role :
         {"uImage", "program", "activex", "slavekernel", "slaveprogram", "tool", "u-boot"}) {
        WriteFile(dir + "/" + role, Pattern(100, role[0]));
    }
    WriteFile(dir + "/big", "");
    // Extending an empty file sets its length without writing 8 MiB of data. If this failed, the
    // oversized cases would build from an empty file and prove nothing.
    ASSERT_EQ(::truncate((dir + "/big").c_str(), kKernelPartition + 1), 0);
    // The boot loader is absent from this list, yet no warning is expected: on key 7 an "all"
    // update writes positions 3, 4, 5, 12 and 13, not position 0.
    const std::vector<std::string> full = {"uImage",      "program",      "activex",
                                           "slavekernel", "slaveprogram", "tool"};
    const std::vector<std::string> noSlaves = {"uImage", "program", "activex", "tool"};
    const struct {
        const char* What;
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Err;     // each in stderr
        std::vector<std::string> NotErr;  // none in stderr
        std::vector<std::string> Info;    // each in pkginfo's output (status 0 only)
    } cases[] = {
        {"complete",
         Images(dir, full),
         0,
         {},
         {"warning"},
         {"board-key: 7 (NAND, UpdateMask 0x27ff)\n",
          "position 3: kernel (uImage) -> /dev/mtd4 (kernel): 100 of 8388608 bytes\n",
          "position 8: update tool (tool): 100 bytes\n",
          "position 12: slave kernel (slavekernel) -> /dev/mtd10 (kernel_slave): 100 of 3145728 "
          "bytes\n",
          "all-writes: kernel 3, program 4, web client 5, slave kernel 12, slave program 13\n"}},
        {"without slave images",
         Images(dir, noSlaves),
         0,
         {"warning: no slave kernel image (slavekernel, position 12), but an \"all\" update "
          "writes /dev/mtd10 (kernel_slave)\n",
          "warning: no slave program image (slaveprogram, position 13)"},
         {},
         {"all-writes: kernel 3, program 4, web client 5, slave kernel 12 (missing), slave "
          "program 13 (missing)\n"}},
        {"without slave images, strict",
         [&] {
             auto a = Images(dir, noSlaves);
             a.push_back("--strict");
             return a;
         }(),
         1,
         {"error: no slave kernel image", "refused with --strict"},
         {},
         {}},
        {"boot loader without its slave",
         Images(dir, {"u-boot"}),
         0,
         {"no slave boot loader image (slaveuboot, position 11), but a \"u-boot\" update writes "
          "/dev/mtd9 (uboot_slave)"},
         {},
         {"position 0: boot loader (u-boot) -> /dev/mtd1 (uboot): 100 of 786432 bytes\n"}},
        {"oversized kernel",
         {"--image", "uImage=" + dir + "/big"},
         1,
         {"kernel image " + dir +
          "/big (position 3) is 8388609 bytes, larger than the 8388608 "
          "bytes of partition kernel (/dev/mtd4) on board key 7\n"},
         {},
         {}},
        {"oversized kernel, allowed",
         {"--image", "uImage=" + dir + "/big", "--allow-oversize"},
         0,
         {},
         {},
         {"position 3: kernel (uImage) -> /dev/mtd4 (kernel): 8388609 of 8388608 bytes, TOO "
          "LARGE for the partition\n"}},
        {"a board without slave partitions",
         [&] {
             // Key 0 has no slave kernel role, so the images that draw warnings on key 7 must draw
             // none here.
             auto a = Images(dir, noSlaves);
             a.insert(a.end(), {"--board-key", "0"});
             return a;
         }(),
         0,
         {},
         {"warning"},
         {}},
    };
    const std::string out = dir + "/Program.bin";
    // The cases share one output path, so each round first removes the file; a package left by an
    // earlier case could otherwise pass for this one's result.
    for (const auto& c : cases) {
        ::unlink(out.c_str());
        std::vector<std::string> args = Head(out);
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        ToolRun run = RunTool("mkpackage", args);
        EXPECT_EQ(run.status, c.Status) << c.What << "\n" << run.err;
        for (const std::string& text : c.Err) {
            EXPECT_THAT(run.err, HasSubstr(text)) << c.What;
        }
        for (const std::string& text : c.NotErr) {
            EXPECT_THAT(run.err, Not(HasSubstr(text))) << c.What;
        }
        // A refused build must leave neither the package nor its .tmp file, so pkginfo has nothing
        // to read.
        if (c.Status != 0) {
            EXPECT_NE(::access(out.c_str(), F_OK), 0) << c.What;
            EXPECT_NE(::access((out + ".tmp").c_str(), F_OK), 0) << c.What;
            continue;
        }
        // No --board-key is passed, even for the package built with key 0. That case lists no
        // report text, so only the exit status is checked for it.
        ToolRun info = RunTool("pkginfo", {out});
        EXPECT_EQ(info.status, 0) << c.What << "\n" << info.err;
        for (const std::string& text : c.Info) {
            EXPECT_THAT(info.out, HasSubstr(text)) << c.What << "\n" << info.out;
        }
    }
}

// Builds one package with images named by role and one with them named by number, from the same
// files. A wrong position for a role would move its image and make the bytes differ.
TEST(BoardTools, RolesMakeThePositionalPackageByteForByte) {
    const std::string dir = MakeDir("roles");
    // On board key 7, each role's position.
    const struct {
        const char* Role;
        int Position;
    } kRoles[] = {{"u-boot", 0},      {"config", 2},       {"uImage", 3},       {"program", 4},
                  {"activex", 5},     {"logo", 7},         {"tool", 8},         {"custom", 10},
                  {"slaveuboot", 11}, {"slavekernel", 12}, {"slaveprogram", 13}};
    std::vector<std::string> byRole = Head(dir + "/by-role.bin");
    std::vector<std::string> byPosition = Head(dir + "/by-position.bin");
    for (const auto& r : kRoles) {
        const std::string file = dir + "/" + r.Role;
        // Length and pattern both depend on the position, so swapped images cannot give equal
        // packages. uImage at position 3 gets 53 bytes, the length expected from the manifest
        // build below.
        WriteFile(file, Pattern(50 + r.Position, r.Position));
        byRole.insert(byRole.end(), {"--image", std::string(r.Role) + "=" + file + ",flash=0x20"});
        byPosition.insert(byPosition.end(),
                          {"--image", std::to_string(r.Position) + "=" + file + ",flash=0x20"});
    }
    ToolRun run = RunTool("mkpackage", byRole);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // a whole package: nothing to warn about
    ASSERT_EQ(RunTool("mkpackage", byPosition).status, 0);
    EXPECT_EQ(ReadFile(dir + "/by-role.bin"), ReadFile(dir + "/by-position.bin"));

    // A manifest takes roles too.
    WriteFile(dir + "/roles.manifest", "inner INN\npub PUB\nboard BOARD\nimage uImage uImage\n");
    // In the image line the first uImage is the role, which key 7 places at position 3, and the
    // second is the file.
    ASSERT_EQ(
        RunTool("mkpackage", {"-o", dir + "/m.bin", "--manifest", dir + "/roles.manifest"}).status,
        0);
    ToolRun info = RunTool("pkginfo", {dir + "/m.bin"});
    EXPECT_THAT(info.out, HasSubstr("position 3: kernel (uImage) -> /dev/mtd4"));
    EXPECT_THAT(info.out, HasSubstr("image 3: length=53 "));

    // Another board places the same roles by its own layout.
    info = RunTool("pkginfo", {"--board-key", "0", dir + "/by-role.bin"});
    // The package was built for key 7 and is read unchanged as key 0. The layout chosen on the
    // command line decides what a position means: 12 is the slave kernel on one board and unused
    // on the other.
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("board-key: 0 (NAND, UpdateMask 0xff)\n"));
    EXPECT_THAT(info.out, HasSubstr("position 12: read by no update on this board\n"));
    EXPECT_THAT(info.out, HasSubstr("all-writes: kernel 3, program 4, web client 5\n"));
    // Key 12 has no layout. pkginfo answers 2 for it, where mkpackage answers 1.
    EXPECT_EQ(RunTool("pkginfo", {"--board-key", "12", dir + "/by-role.bin"}).status, 2);
}

// Every board key against every role: a role is placed in the table or refused by name,
// never a crash and never a file left behind; pkginfo names no position past the table.
TEST(BoardTools, EveryKeyAndRoleIsPlacedOrRefused) {
    const std::string dir = MakeDir("keys-roles");
    WriteFile(dir + "/image", Pattern(64, 'i'));
    const char* const kWords[] = {"uImage", "program",     "activex",      "u-boot",
                                  "config", "slavekernel", "slaveprogram", "slaveuboot",
                                  "logo",   "tool",        "custom"};
    // Layouts that put a role past the 14 positions, and one that has no place at all.
    const struct {
        int Key;
        const char* Word;
        const char* Err;
    } kRefusals[] = {
        {5, "slavekernel", "board key 5 has no slave kernel position in a package\n"},
        {10, "slavekernel", "board key 10 has no slave kernel position in a package\n"},
        {0, "slavekernel", "no image role 'slavekernel' on board key 0 (its roles: "},
    };
    const std::string out = dir + "/Program.bin";
    for (int key = 0; key <= 11; ++key) {
        for (const char* word : kWords) {
            const std::string what = "key " + std::to_string(key) + " " + word;
            ::unlink(out.c_str());
            std::vector<std::string> args = Head(out);
            args.insert(args.end(), {"--board-key", std::to_string(key), "--image",
                                     std::string(word) + "=" + dir + "/image"});
            const ToolRun run = RunTool("mkpackage", args);
            ASSERT_TRUE(run.status == 0 || run.status == 1) << what << "\n" << run.err;
            EXPECT_NE(::access((out + ".tmp").c_str(), F_OK), 0) << what;
            // Only the listed pairs have a fixed outcome. Another pair may be placed or refused,
            // and is held to the general checks below.
            for (const auto& refusal : kRefusals) {
                // Both words are C strings from different tables, so the text is compared through
                // std::string and not by address.
                if (refusal.Key == key && std::string(refusal.Word) == word) {
                    EXPECT_EQ(run.status, 1) << what;
                    EXPECT_THAT(run.err, HasSubstr(refusal.Err)) << what;
                }
            }
            if (run.status != 0) {
                EXPECT_NE(::access(out.c_str(), F_OK), 0) << what;
                // One of these two wordings must appear, so a refusal for an unrelated reason,
                // such as an unreadable file, fails the test.
                EXPECT_THAT(run.err, testing::AnyOf(HasSubstr("no image role '"),
                                                    HasSubstr(" position in a package\n")))
                    << what;
                continue;
            }
            // The key must be the one used for the build; without it pkginfo would describe the
            // package by the layout of key 7.
            const ToolRun info = RunTool("pkginfo", {"--board-key", std::to_string(key), out});
            EXPECT_EQ(info.status, 0) << what << "\n" << info.err;
            EXPECT_THAT(info.out, HasSubstr(std::string(" (") + word + ")")) << what;
            EXPECT_FALSE(NamesAPositionPastTheTable(info.out)) << what << "\n" << info.out;
        }
    }
}

}  // namespace
