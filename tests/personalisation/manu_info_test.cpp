#include "personalisation/manu_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "personalisation/cfg_info.h"
#include "personalisation/personal_fixture.h"

namespace {

using personal_fixture::Calls;
using personal_fixture::Exists;
using personal_fixture::FailTool;
using personal_fixture::Read;
using testcommon::WriteFile;

using namespace std::string_literals;

// These values differ from those in the sources below, so a replaced line can be told from a
// copied one.
const std::string kUnitEnv =
    "DEVICE_SERIAL_NUMBER:UNIT-DSN-0001\n"
    "MAC_ADDRESS:00:12:41:8a:3c:5e\n"
    "BOARD_SERIAL_NUMBER:UNIT-BSN-0001\n";

class ManuInfoTest : public personal_fixture::PersonalTest {
  protected:
    void SetUp() override {
        PersonalTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(personal_fixture::MakeDirs("/tmp/oem"));
    }
};

// ---- Adaptation ----------------------------------------------------------------------

struct AdaptCase {
    const char* Name;
    std::string Env;
    std::string Source;
    std::string Expected;
};

// Longer than the 511-character line limit, and defined before kAdaptCases, whose initialisation
// uses it.
const std::string kLong(600, 'x');

// In the source a line is matched by how its key starts, so MAC_ADDRESS_2 is replaced as a whole
// while the shorter MAC stays. In /proc/env the key must be exact and start the line:
// MAC_ADDRESS_OLD, the NOTE line and the one behind 600 x's are passed over. The s suffix keeps
// the text after a NUL byte, where a plain literal would end the string.
const AdaptCase kAdaptCases[] = {
    {"identity lines become the unit's, the rest byte for byte", kUnitEnv,
     "MODEL:NVR-7816\r\n"
     "DEVICE_SERIAL_NUMBER:OTHER-DSN\n"
     "\n"
     "MAC_ADDRESS:aa:bb:cc:dd:ee:ff\n"
     "VENDOR:acme: the second colon stays\n"
     "BOARD_SERIAL_NUMBER:OTHER-BSN\n"
     "TAIL:no line end",
     "MODEL:NVR-7816\r\n"
     "DEVICE_SERIAL_NUMBER:UNIT-DSN-0001\n"
     "\n"
     "MAC_ADDRESS:00:12:41:8a:3c:5e\n"
     "VENDOR:acme: the second colon stays\n"
     "BOARD_SERIAL_NUMBER:UNIT-BSN-0001\n"
     "TAIL:no line end"},
    {"a longer key with the same start counts as that key", kUnitEnv,
     "MAC_ADDRESS_2:aa:bb\nMAC:not an identity key\n",
     "MAC_ADDRESS:00:12:41:8a:3c:5e\nMAC:not an identity key\n"},
    {"a name inside another line of /proc/env is not the unit's line",
     "NOTE:MAC_ADDRESS:de:ad:be:ef:00:00\nMAC_ADDRESS_OLD:11:11\n" + kLong +
         "MAC_ADDRESS:22:22\nMAC_ADDRESS:00:12:41:8a:3c:5e\n",
     "MAC_ADDRESS:aa\n", "MAC_ADDRESS:00:12:41:8a:3c:5e\n"},
    {"the unit's last line without a line end does not swallow the next line",
     "MAC_ADDRESS:00:12:41:8a:3c:5e", "MAC_ADDRESS:aa\nNEXT:1\n",
     "MAC_ADDRESS:00:12:41:8a:3c:5e\nNEXT:1\n"},
    {"a line over 511 characters is one line, not pieces", kUnitEnv,
     "NOTE:" + kLong + "MAC_ADDRESS:aa\nMAC_ADDRESS:" + kLong + "\n",
     "NOTE:" + kLong + "MAC_ADDRESS:aa\nMAC_ADDRESS:00:12:41:8a:3c:5e\n"},
    {"NUL bytes are carried through and end no line", kUnitEnv,
     "NOTE:a\0b\nMAC_ADDRESS:a\0b\nNEXT:1\n"s,
     "NOTE:a\0b\nMAC_ADDRESS:00:12:41:8a:3c:5e\nNEXT:1\n"s},
    {"an empty file stays empty", kUnitEnv, "", ""},
};

TEST_F(ManuInfoTest, AdaptedCopyCarriesTheUnitsIdentity) {
    for (const AdaptCase& c : kAdaptCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile("/proc/env", c.Env));
        ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", c.Source));
        EXPECT_EQ(UPDATE_AdaptManuInfo("/tmp/oem/manuinfo.txt", "/tmp/oem/manuinfoTmp.txt"), 0);
        // Read() yields no value for a missing file, so the empty-file row also demands that an
        // empty copy exists.
        EXPECT_EQ(Read("/tmp/oem/manuinfoTmp.txt"), c.Expected);
        EXPECT_EQ(Read("/tmp/oem/manuinfo.txt"), c.Source);
    }
}

TEST_F(ManuInfoTest, AnOlderCopyNeverSurvivesAndALinkInItsPlaceIsNotFollowed) {
    ASSERT_TRUE(WriteFile("/proc/env", kUnitEnv));
    ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", "MODEL:1\n"));
    ASSERT_TRUE(WriteFile("/tmp/elsewhere", "must stay\n"));
    // Opening the target for writing through this link would overwrite /tmp/elsewhere; the link
    // has to give way to a file of its own.
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/oem/manuinfoTmp.txt"), 0);
    EXPECT_EQ(UPDATE_AdaptManuInfo("/tmp/oem/manuinfo.txt", "/tmp/oem/manuinfoTmp.txt"), 0);
    EXPECT_EQ(Read("/tmp/oem/manuinfoTmp.txt"), "MODEL:1\n");
    EXPECT_EQ(Read("/tmp/elsewhere"), "must stay\n");

    // The copy made above still holds MODEL:1, so an empty result shows that nothing of it was
    // kept.
    ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", ""));
    EXPECT_EQ(UPDATE_AdaptManuInfo("/tmp/oem/manuinfo.txt", "/tmp/oem/manuinfoTmp.txt"), 0);
    EXPECT_EQ(Read("/tmp/oem/manuinfoTmp.txt"), "");
}

TEST_F(ManuInfoTest, FailuresLeaveNoCopyBehind) {
    ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", "MAC_ADDRESS:aa\n"));
    ASSERT_TRUE(
        WriteFile("/tmp/oem/manuinfo2.txt", "DEVICE_SERIAL_NUMBER:FILE-DSN\nMAC_ADDRESS:aa\n"));
    // manuinfo.txt has only a MAC_ADDRESS line; manuinfo2.txt adds a DEVICE_SERIAL_NUMBER, for
    // which the third row's /proc/env has no line. The 10 KiB value in the last row is over the
    // 511-character limit and is refused, not cut short.
    struct Case {
        const char* Name;
        std::string Env;
        const char* Source;
        const char* Target;
        const char* Message;
    } cases[] = {
        {"source missing", kUnitEnv, "/tmp/oem/none.txt", "/tmp/oem/out.txt",
         "Read MaunInfoFile: /tmp/oem/none.txt failed\n"},
        {"target cannot be created", kUnitEnv, "/tmp/oem/manuinfo.txt", "/tmp/nodir/out.txt",
         "Write MaunInfoFile: /tmp/nodir/out.txt failed\n"},
        // The package's own line would become this unit's identity.
        {"the unit has no line for an identity key of the file", "MAC_ADDRESS:00:12:41:8a:3c:5e\n",
         "/tmp/oem/manuinfo2.txt", "/tmp/oem/out.txt",
         "/proc/env has no DEVICE_SERIAL_NUMBER line of this unit: /tmp/oem/manuinfo2.txt is not "
         "adapted\n"},
        {"the unit's line is too long to be a line of the file",
         "MAC_ADDRESS:" + std::string(10 * 1024, 'f') + "\n", "/tmp/oem/manuinfo.txt",
         "/tmp/oem/out.txt", "Write MaunInfoFile: /tmp/oem/out.txt failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile("/proc/env", c.Env));
        EXPECT_EQ(UPDATE_AdaptManuInfo(c.Source, c.Target), -1);
        EXPECT_FALSE(Exists(c.Target));
        EXPECT_NE(LogText().find(c.Message), std::string::npos) << LogText();
    }
    // The last row logs this cause as well as the general write failure.
    EXPECT_NE(LogText().find("MAC_ADDRESS line in /proc/env is longer than 511"),
              std::string::npos);
}

// ---- Loading -------------------------------------------------------------------------

TEST_F(ManuInfoTest, LoadHandsTheAdaptedCopyToTheLoader) {
    ASSERT_TRUE(WriteFile("/proc/env", kUnitEnv));
    ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", "MODEL:1\nMAC_ADDRESS:aa\n"));
    EXPECT_EQ(UPDATE_LoadManuInfo("/tmp/oem/manuinfo.txt"), 0);
    // The loader is given the copy, not the path passed in.
    EXPECT_EQ(Calls(), "loadtools /tmp/oem/manuinfoTmp.txt ManuInfo\n");
    EXPECT_EQ(Read("/.sim/loadtools/ManuInfo"), "MODEL:1\nMAC_ADDRESS:00:12:41:8a:3c:5e\n");
}

TEST_F(ManuInfoTest, LoadReportsTheFailingStep) {
    ASSERT_TRUE(WriteFile("/proc/env", kUnitEnv));
    ASSERT_TRUE(WriteFile("/tmp/oem/manuinfo.txt", "MODEL:1\n"));
    ASSERT_TRUE(FailTool("loadtools", 3));
    EXPECT_EQ(UPDATE_LoadManuInfo("/tmp/oem/manuinfo.txt"), 3);

    // A copy that cannot be made is never loaded: a directory opens but cannot be read.
    ASSERT_TRUE(WriteFile("/.sim/calls.log", ""));
    ASSERT_EQ(mkdir("/tmp/oem/dir.txt", 0755), 0);
    // loadtools is still set to end with 3, so -1 has to come from the adapting step.
    EXPECT_EQ(UPDATE_LoadManuInfo("/tmp/oem/dir.txt"), -1);
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(Exists("/tmp/oem/manuinfoTmp.txt"));
    EXPECT_NE(LogText().find("UPDATE_AdaptManuInfo file failed: /tmp/oem/dir.txt."),
              std::string::npos)
        << LogText();
}

// Neither file is required: when it is absent the result is 0 and the loader must not be started.
TEST_F(ManuInfoTest, MissingFilesAreNoErrorAndRunNothing) {
    EXPECT_EQ(UPDATE_LoadManuInfo("/tmp/oem/manuinfo.txt"), 0);
    EXPECT_EQ(UPDATE_LoadCfgInfo("/tmp/oem/cfginfo.txt"), 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ManuInfoTest, CfgInfoIsLoadedUnchangedAsOneWord) {
    // The blank would split an unquoted shell word and the apostrophe would open a quote. The
    // expected call puts the path in single quotes and writes the apostrophe as '\'': close the
    // quotes, add an escaped one, open them again.
    const std::string path = "/tmp/oem/cfg info's.txt";
    ASSERT_TRUE(WriteFile(path, "MAC_ADDRESS:aa\r\n"));
    EXPECT_EQ(UPDATE_LoadCfgInfo(path.c_str()), 0);
    EXPECT_EQ(Calls(), "loadtools '/tmp/oem/cfg info'\\''s.txt' CfgInfo\n");
    EXPECT_EQ(Read("/.sim/loadtools/CfgInfo"), "MAC_ADDRESS:aa\r\n");

    // Only the next call fails, and its status 4 is returned.
    ASSERT_TRUE(FailTool("loadtools", 4, 1));
    EXPECT_EQ(UPDATE_LoadCfgInfo(path.c_str()), 4);
}

}  // namespace
