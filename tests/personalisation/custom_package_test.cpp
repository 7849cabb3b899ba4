#include "personalisation/custom_package.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/zip_fixture.h"
#include "personalisation/custom_archive.h"
#include "personalisation/oem_resources.h"
#include "personalisation/personal_fixture.h"

namespace {

using personal_fixture::Calls;
using personal_fixture::Exists;
using personal_fixture::FailTool;
using personal_fixture::Read;
using testcommon::MakeZip;
using testcommon::WriteFile;
using testcommon::ZipMember;

constexpr const char* kArchive = "/tmp/custom.zip";

// The three lines stand in the same order as their counterparts in the archive's manuinfo.txt,
// which lets the expected result be built by plain concatenation.
const std::string kUnitEnv =
    "DEVICE_SERIAL_NUMBER:UNIT-DSN-0001\nMAC_ADDRESS:00:12:41:8a:3c:5e\n"
    "BOARD_SERIAL_NUMBER:UNIT-BSN-0001\n";
// The length of 8 is spelled out because the fourth byte is zero and would otherwise end the
// string.
const std::string kLogo = std::string("\x1f\x8b\x08\0logo", 8) + std::string(300, 'L');
// Begins with the zip local header signature, as a real nested zip does, so stored copies put that
// signature inside a member's data.
const std::string kRes = "PK\x03\x04 the customer's resources " + std::string(2000, 'R');

// Mixes stored and deflated members, with and without data descriptors, so one load covers these
// forms. The identity values in manuinfo.txt belong to another unit and must not reach the tools.
const std::vector<ZipMember> kFullArchive = {
    {.Name = "oem/", .Mode = 040755},
    {.Name = "oem/manuinfo.txt",
     .Data = "MODEL:NVR-7816\nDEVICE_SERIAL_NUMBER:OTHER-DSN\nMAC_ADDRESS:aa:bb:cc:dd:ee:ff\n"
             "BOARD_SERIAL_NUMBER:OTHER-BSN\nVENDOR:acme\n",
     .Deflate = true},
    {.Name = "oem/cfginfo.txt", .Data = "@@\r\nOEM:acme\r\n$$\r\n", .Descriptor = true},
    {.Name = "oem/bootlogo_non.gz", .Data = kLogo},
    {.Name = "oem/res.zip", .Data = kRes, .Deflate = true, .Descriptor = true},
};

// An archive whose member announces its size in a ZIP64 field.
std::string Zip64Member() {
    // Offset 20 of a central directory header is the compressed size, and all ones there mean that
    // the real size is in a ZIP64 field. Four bytes replace four, so the other offsets in the
    // archive stay valid.
    std::string zip = MakeZip({{.Name = "oem/res.zip", .Data = "x"}});
    zip.replace(zip.find("PK\x01\x02") + 20, 4, "\xff\xff\xff\xff");
    return zip;
}

class CustomPackageTest : public personal_fixture::PersonalTest {
  protected:
    void SetUp() override {
        PersonalTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(WriteFile("/proc/env", kUnitEnv));
    }
    static void Archive(const std::vector<ZipMember>& members) {
        ASSERT_TRUE(WriteFile(kArchive, MakeZip(members)));
    }
    // The names a tar.gz holds, one a line, and the content of its member `name`.
    static std::string TarList(const std::string& tarball) {
        testcommon::ProgramRun run = testcommon::RunProgram({"/bin/tar", "ztf", tarball});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    static std::string TarMember(const std::string& tarball, const std::string& name) {
        EXPECT_TRUE(personal_fixture::MakeDirs("/tmp/untar"));
        testcommon::ProgramRun run =
            testcommon::RunProgram({"/bin/tar", "zxf", tarball, "-C", "/tmp/untar"});
        EXPECT_EQ(run.status, 0) << run.err;
        return Read("/tmp/untar/" + name).value_or("(missing)");
    }
};

TEST_F(CustomPackageTest, EveryItemIsInstalledWithTheUnitsIdentity) {
    Archive(kFullArchive);
    EXPECT_EQ(UPDATE_LoadCustom(kArchive), 0) << LogText();
    EXPECT_EQ(Calls(),
              "loadtools /tmp/oem/manuinfoTmp.txt ManuInfo\n"
              "loadtools /tmp/oem/cfginfo.txt CfgInfo\n"
              "flash_tool w /tmp/bootlogo_non.gz\n"
              "flash_tool w /tmp/res_compress.tar.gz\n");
    // The three identity lines come from the unit while MODEL and VENDOR come from the archive,
    // each in its original place.
    EXPECT_EQ(Read("/.sim/loadtools/ManuInfo"), "MODEL:NVR-7816\n" + kUnitEnv + "VENDOR:acme\n");
    EXPECT_EQ(Read("/.sim/loadtools/CfgInfo"), "@@\r\nOEM:acme\r\n$$\r\n");
    EXPECT_EQ(Read("/.sim/flash_tool/bootlogo_non.gz"), kLogo);
    // The logo is moved out of the oem tree and not copied, so no second copy takes up room in
    // /tmp.
    EXPECT_FALSE(Exists("/tmp/oem/bootlogo_non.gz"));
    EXPECT_EQ(Read("/tmp/bootlogo_non.gz"), kLogo);
    // The pack is stored under its bare name, with no directory in front.
    EXPECT_EQ(TarList("/.sim/flash_tool/res_compress.tar.gz"), "res.zip\n");
    EXPECT_EQ(TarMember("/.sim/flash_tool/res_compress.tar.gz", "res.zip"), kRes);
    EXPECT_NE(LogText().find("unzip -o '/tmp/custom.zip' 'oem/*' -d /tmp ."), std::string::npos)
        << LogText();
}

TEST_F(CustomPackageTest, PartialArchivesInstallWhatTheyHold) {
    // This file stands for the package already lying in /tmp; a member of the same name outside
    // oem must not overwrite it.
    ASSERT_TRUE(WriteFile("/tmp/Program.bin", "the package\n"));
    struct Case {
        const char* Name;
        std::vector<ZipMember> Members;
        std::string Calls;
        // Defaults to false, so only the last case has to set it.
        bool Zip64End = false;
    } cases[] = {
        {"only the resource pack",
         {{.Name = "oem/res.zip", .Data = kRes}},
         "flash_tool w /tmp/res_compress.tar.gz\n"},
        {"no top-level oem directory",
         {{.Name = "manuinfo.txt", .Data = "MAC_ADDRESS:aa\n"},
          {.Name = "custom/oem/res.zip", .Data = kRes},
          {.Name = "oemres.zip", .Data = kRes}},
         ""},
        {"members beside oem are not unpacked into /tmp",
         {{.Name = "Program.bin", .Data = "a stranger\n"},
          {.Name = "oem/cfginfo.txt", .Data = "@@\r\n$$\r\n"}},
         "loadtools /tmp/oem/cfginfo.txt CfgInfo\n"},
        {"an empty archive", {}, ""},
        {"an archiver's ZIP64 end record",
         {{.Name = "oem/res.zip", .Data = kRes}},
         "flash_tool w /tmp/res_compress.tar.gz\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the calls of the previous case. Nothing here clears /tmp/oem, so the second
        // case's empty call list also depends on the first case's res.zip being gone by then.
        ASSERT_TRUE(WriteFile("/.sim/calls.log", ""));
        ASSERT_TRUE(WriteFile(kArchive, MakeZip(c.Members, c.Zip64End)));
        EXPECT_EQ(UPDATE_LoadCustom(kArchive), 0) << LogText();
        // The member oemres.zip must not count as part of oem: the name has to match up to the
        // slash.
        EXPECT_EQ(Calls(), c.Calls);
        EXPECT_EQ(Read("/tmp/Program.bin"), "the package\n");
        EXPECT_FALSE(Exists("/tmp/manuinfo.txt"));
        EXPECT_FALSE(Exists("/tmp/custom"));
    }
}

TEST_F(CustomPackageTest, FailingItemsDoNotStopTheOthers) {
    // The logo write fails once; the resource pack still goes through.
    Archive(kFullArchive);
    ASSERT_TRUE(FailTool("flash_tool", 1, 1));
    EXPECT_EQ(UPDATE_LoadCustom(kArchive), 0);
    EXPECT_NE(LogText().find("UPDATE_LoadLogoFile bootlogo_non.gz failed.\n"), std::string::npos);
    // The logo is written before the resource pack, so the single failure hits the logo and the
    // pack's write succeeds.
    EXPECT_EQ(TarMember("/.sim/flash_tool/res_compress.tar.gz", "res.zip"), kRes);

    // Every item fails: each is still tried, and only the unpacking decides the result.
    ASSERT_TRUE(WriteFile("/.sim/calls.log", ""));
    ASSERT_TRUE(FailTool("flash_tool", 2));
    ASSERT_TRUE(FailTool("loadtools", 2));
    EXPECT_EQ(UPDATE_LoadCustom(kArchive), 0);
    EXPECT_EQ(Calls(),
              "loadtools /tmp/oem/manuinfoTmp.txt ManuInfo\n"
              "loadtools /tmp/oem/cfginfo.txt CfgInfo\n"
              "flash_tool w /tmp/bootlogo_non.gz\n"
              "flash_tool w /tmp/res_compress.tar.gz\n");
    // The line logged for the resource pack also says UPDATE_LoadLogoFile; the file name in it
    // tells it from the logo's line.
    for (const char* message : {"UPDATE_LoadManuInfo failed.\n", "UPDATE_LoadCfgInfo failed.\n",
                                "UPDATE_LoadLogoFile res.zip failed.\n"}) {
        EXPECT_NE(LogText().find(message), std::string::npos) << message;
    }
}

// Cutting at 200 bytes loses the end record that a zip reader looks for at the tail. In the
// damaged case a 30-byte header and an 11-byte name put the data at 41, given no extra field, so
// offset 45 falls inside the compressed stream while the headers stay intact.
TEST_F(CustomPackageTest, ArchivesThatCannotBeUnpackedInstallNothing) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"not a zip", "this is not an archive\n", "is not a zip archive"},
        {"an empty file", "", "is not a zip archive"},
        {"cut short", MakeZip(kFullArchive).substr(0, 200), "is not a zip archive"},
        {"a ZIP64 member", Zip64Member(), "is a ZIP64 archive"},
        {"damaged compressed data",
         MakeZip({{.Name = "oem/res.zip", .Data = kRes, .Deflate = true}})
             .replace(45, 8, "XXXXXXXX"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile(kArchive, c.Bytes));
        // Any nonzero result will do here, unlike the refusals further down, which must give
        // exactly -1.
        EXPECT_NE(UPDATE_LoadCustom(kArchive), 0);
        EXPECT_EQ(Calls(), "");
        EXPECT_NE(LogText().find("tar file /tmp/custom.zip failed.\n"), std::string::npos);
        EXPECT_NE(LogText().find(c.Reason), std::string::npos) << LogText();
    }
    EXPECT_NE(UPDATE_LoadCustom("/tmp/none.zip"), 0);
    EXPECT_EQ(Calls(), "");
}

// ---- Members that would land outside /tmp/oem ---------------------------------------

TEST_F(CustomPackageTest, ArchivesClimbingOutOfTheirDirectoryAreRefusedWhole) {
    // A valid member placed ahead of the bad one. If it turned up in /tmp/oem, the archive would
    // have been unpacked before it was fully checked.
    const ZipMember good = {.Name = "oem/manuinfo.txt", .Data = "MAC_ADDRESS:aa\n"};
    // Mode 0120777 marks a symbolic link and 060644 a block device. The name with a zero byte
    // reads as oem/a to code that stops there, while the full name goes on to climb out. The last
    // two cases set the local headers against the central directory, once by a differing name and
    // once by a member the directory leaves out.
    struct Case {
        const char* Name;
        ZipMember Bad;
        const char* Reason;
    } cases[] = {
        {"a parent directory",
         {.Name = "../escape.txt", .Data = "x"},
         "member ../escape.txt climbs out of its directory"},
        {"a parent inside the path",
         {.Name = "oem/../../tmp/escape.txt", .Data = "x"},
         "climbs out of its directory"},
        {"an absolute path", {.Name = "/tmp/escape.txt", .Data = "x"}, "has an absolute path"},
        {"a backslash path",
         {.Name = "oem\\..\\..\\escape.txt", .Data = "x"},
         "has a backslash in its path"},
        {"a link out of the tree",
         {.Name = "oem/cfginfo.txt", .Data = "/etc/passwd", .Mode = 0120777},
         "member oem/cfginfo.txt is a link"},
        {"a link to a directory",
         {.Name = "oem/up", .Data = "../..", .Mode = 0120777},
         "is a link"},
        {"a device", {.Name = "oem/dev", .Data = "", .Mode = 060644}, "is not a plain file"},
        {"a NUL in the name",
         {.Name = std::string("oem/a\0/../../escape.txt", 24), .Data = "x"},
         "has no usable name"},
        {"a local header naming another path",
         {.Name = "oem/res.zip", .Data = "x", .LocalName = "../escape.txt"},
         "names another member"},
        {"a member the directory does not list",
         {.Name = "../escape.txt", .Data = "x", .Unlisted = true},
         "holds data that belongs to no listed member"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Archive({good, c.Bad});
        EXPECT_EQ(UPDATE_LoadCustom(kArchive), -1);
        EXPECT_EQ(Calls(), "");
        EXPECT_FALSE(Exists("/tmp/escape.txt"));
        EXPECT_FALSE(Exists("/escape.txt"));
        EXPECT_FALSE(Exists("/tmp/oem/manuinfo.txt"));
        EXPECT_NE(LogText().find(c.Reason), std::string::npos) << LogText();
        EXPECT_NE(LogText().find("tar file /tmp/custom.zip failed.\n"), std::string::npos);
    }

    // A hidden member before an empty directory.
    Archive({{.Name = "../escape.txt", .Data = "x", .Unlisted = true}});
    // The directory lists nothing, so a check that only walks the listed members would find no
    // fault. A truly empty archive is accepted above, which leaves the unlisted data as the reason
    // for refusal.
    EXPECT_EQ(UPDATE_LoadCustom(kArchive), -1);
    EXPECT_FALSE(Exists("/tmp/escape.txt"));
}

TEST_F(CustomPackageTest, AnUnpackedTreeHoldsOnlyFilesAndDirectories) {
    ASSERT_TRUE(personal_fixture::MakeDirs("/tmp/oem/sub"));
    ASSERT_TRUE(WriteFile("/tmp/oem/sub/res.zip", kRes));
    EXPECT_EQ(UPDATE_CheckUnpackedTree("/tmp/oem"), 0);
    ASSERT_EQ(symlink("/etc/passwd", "/tmp/oem/sub/manuinfo.txt"), 0);
    EXPECT_EQ(UPDATE_CheckUnpackedTree("/tmp/oem"), -1);
    ASSERT_EQ(unlink("/tmp/oem/sub/manuinfo.txt"), 0);
    ASSERT_EQ(mkfifo("/tmp/oem/fifo", 0644), 0);
    EXPECT_EQ(UPDATE_CheckUnpackedTree("/tmp/oem"), -1);
    EXPECT_NE(LogText().find("/tmp/oem/fifo is not a plain file.\n"), std::string::npos);
    EXPECT_EQ(UPDATE_CheckUnpackedTree("/tmp/none"), -1);
}

// ---- Logo and resource pack on their own ---------------------------------------------

TEST_F(CustomPackageTest, AbsentItemsWriteNothing) {
    ASSERT_TRUE(personal_fixture::MakeDirs("/tmp/oem"));
    EXPECT_EQ(UPDATE_LoadLogoFile("bootlogo_non.gz"), 0);
    EXPECT_EQ(UPDATE_LoadResFile("res.zip"), 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(CustomPackageTest, AnOlderLogoIsNeverWrittenInPlaceOfTheCustomersOne) {
    // The package's own logo already lies in /tmp; the customer's cannot be moved there.
    ASSERT_TRUE(WriteFile("/tmp/bootlogo_non.gz", "the package's logo"));
    ASSERT_TRUE(personal_fixture::MakeDirs("/tmp/oem/bootlogo_non.gz"));
    EXPECT_NE(UPDATE_LoadLogoFile("bootlogo_non.gz"), 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(LogText().find("mv '/tmp/oem/bootlogo_non.gz' /tmp/ failed.\n"), std::string::npos)
        << LogText();
}

TEST_F(CustomPackageTest, AResourcePackThatCannotBeWrappedWholeIsNeverWritten) {
    // A small /tmp: the wrapped pack does not fit beside the unwrapped one.
    ASSERT_EQ(mount("none", "/tmp", "tmpfs", 0, "size=96k"), 0);
    ASSERT_TRUE(WriteFile("/tmp/res_compress.tar.gz", "an earlier resource pack"));
    std::mt19937 random(7);
    std::string noise(60 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    ASSERT_TRUE(personal_fixture::MakeDirs("/tmp/oem"));
    ASSERT_TRUE(WriteFile("/tmp/oem/res.zip", noise));
    EXPECT_NE(UPDATE_LoadResFile("res.zip"), 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(LogText().find("tar zcvf /tmp/res_compress.tar.gz 'res.zip' failed.\n"),
              std::string::npos)
        << LogText();
    umount2("/tmp", MNT_DETACH);
}

}  // namespace
