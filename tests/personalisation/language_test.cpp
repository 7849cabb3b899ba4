#include "personalisation/language.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "personalisation/devcap_language.h"
#include "personalisation/language_codes.h"
#include "personalisation/personal_fixture.h"

namespace {

using personal_fixture::Calls;
using personal_fixture::Exists;
using personal_fixture::Read;
using testcommon::WriteFile;

// ---- Codes, the supported set and the word list -------------------------------------

TEST(LanguageCodes, TableAnswersByIdAndKnowsNothingPastIt) {
    // 35 is the highest id here that has a code; 36, 127 and 255 must give a null pointer, not a
    // read past the table.
    struct Case {
        uint8_t Id;
        const char* Code;
    } cases[] = {{0, "ZH"},     {1, "EN"},      {2, "ZH_TW"},  {23, "DU"}, {25, "HU"},
                 {26, "BUL"},   {30, "SER"},    {31, "VN"},    {33, "KK"}, {35, "PT_BR"},
                 {36, nullptr}, {127, nullptr}, {255, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Id));
        const char* code = UPDATE_LangCode(c.Id);
        if (c.Code == nullptr) {
            EXPECT_EQ(code, nullptr);
        } else {
            ASSERT_NE(code, nullptr);
            EXPECT_STREQ(code, c.Code);
        }
    }
}

TEST(LanguageCodes, SupportedIsOneBitPerLanguageBelow128) {
    // Id n is bit n % 32 of word n / 32: 33 is bit 1 of word 1, hence the 2 there, and 127 is bit
    // 31 of the last word.
    const uint32_t support[LANG_WORDS] = {0x00000003u, 0x00000002u, 0u, 0x80000000u};
    for (unsigned id : {0u, 1u, 33u, 127u}) {
        EXPECT_EQ(UPDATE_LangSupported(support, id), 1) << id;
    }
    // 2, 32, 34 and 126 are clear bits next to set ones. 128 would be bit 0 of a fifth word, so
    // from there on ids must be refused before the array is indexed.
    for (unsigned id : {2u, 32u, 34u, 126u, 128u, 255u, 0xffffffffu}) {
        EXPECT_EQ(UPDATE_LangSupported(support, id), 0) << id;
    }
}

// The result is the number of words stored, or -1 for a malformed list. Once four words are stored
// the rest is not looked at, which is why "5,junk" is accepted, while 4294967296 does not fit in
// 32 bits and is refused, not wrapped to 0.
TEST(LanguageWords, DecimalNumbersOnly) {
    struct Case {
        const char* Text;
        int Stored;
        std::vector<uint32_t> Words;  // all four afterwards
    } cases[] = {
        {"3", 1, {3, 9, 9, 9}},
        {"0,2", 2, {0, 2, 9, 9}},
        {" 1 , 2 ,3,4", 4, {1, 2, 3, 4}},
        {"1,2,3,4,5,junk", 4, {1, 2, 3, 4}},
        {"4294967295,0", 2, {4294967295u, 0, 9, 9}},
        {"300", 1, {300, 9, 9, 9}},
        {"", 0, {9, 9, 9, 9}},
        {"4294967296", -1, {}},
        {"-1", -1, {}},
        {"0x10", -1, {}},
        {"1,,2", -1, {}},
        {"1,", -1, {}},
        {"1 2", -1, {}},
        {"+1", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The 9s mark words the parser did not write: "0,2" has to leave 0, 2, 9, 9.
        uint32_t words[LANG_WORDS] = {9, 9, 9, 9};
        EXPECT_EQ(UPDATE_ParseWords(c.Text, LANG_WORDS, words), c.Stored);
        if (c.Stored >= 0) {
            EXPECT_EQ(std::vector<uint32_t>(words, words + LANG_WORDS), c.Words);
        }
    }
}

// ---- From devcap.xml to the configuration loader ------------------------------------

std::string Devcap(const std::string& support, const std::string& current) {
    // Both arguments go in unescaped, so a caller can put markup into the element, as "1<b/>"
    // does.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DevCap>\n"
           "  <DeviceInfo><Model>NVR-7816</Model></DeviceInfo>\n"
           "  <ACustomCfg SupportLanguage=\"" +
           support + "\" OemName=\"default\">\n    <CurLanguage>" + current +
           "</CurLanguage>\n  </ACustomCfg>\n</DevCap>\n";
}

std::string CfgInfo(const std::string& lines) {
    return "@@\r\nE_CONFIG_VER:1.00\r\n" + lines + "$$\r\n";
}

class ConfigLanguageTest : public personal_fixture::PersonalTest {
  protected:
    // Runs the language step on `devcap` and returns what the loader was given ("" when
    // it was not called).
    std::string Configure(const std::string& devcap) {
        EXPECT_TRUE(WriteFile("/var/devcap/devcap.xml", devcap));
        EXPECT_TRUE(WriteFile("/.sim/calls.log", ""));
        // The return value is ignored because there may be no record yet; a stale one would be
        // mistaken for this run's output.
        std::remove("/.sim/loadtools/CfgInfo");
        UPDATE_ConfigLanguage();
        EXPECT_FALSE(Exists("/tmp/cfginfo.txt"));
        if (Calls().empty()) {
            return "";
        }
        EXPECT_EQ(Calls(), "loadtools /tmp/cfginfo.txt CfgInfo\n");
        // "(none)" keeps a call that recorded no contents apart from "", which means no call.
        return Read("/.sim/loadtools/CfgInfo").value_or("(none)");
    }
};

// The loaded words are the decimal input in hexadecimal, padded with zeros to four. A default of
// 300 keeps its low 8 bits, 44, which is bit 12 of word 1, and 4096 is 1 << 12; so 44 is supported
// but has no code, and only the support line is written.
TEST_F(ConfigLanguageTest, DefaultAndSupportedSetReachTheLoader) {
    struct Case {
        const char* Name;
        std::string Support, Current;
        std::string Loaded;
    } cases[] = {
        {"3 / 1", "3", "1", CfgInfo("DEFAULT_LANGUAGE:EN\r\nSUPPORT_LANGUAGE:3,0,0,0\r\n")},
        {"a zero first word does not end the set", "0,2", "33",
         CfgInfo("DEFAULT_LANGUAGE:KK\r\nSUPPORT_LANGUAGE:0,2,0,0\r\n")},
        {"words in lower-case hexadecimal", "4294967295,10,0,3735928559", "0",
         CfgInfo("DEFAULT_LANGUAGE:ZH\r\nSUPPORT_LANGUAGE:ffffffff,a,0,deadbeef\r\n")},
        {"the low 8 bits of the default count", "0,4096", "300",
         CfgInfo("SUPPORT_LANGUAGE:0,1000,0,0\r\n")},
        {"a supported default without a code leaves the default line out", "0,16", "36",
         CfgInfo("SUPPORT_LANGUAGE:0,10,0,0\r\n")},
        {"blanks around the numbers", " 8388608 ", "\n  23\n  ",
         CfgInfo("DEFAULT_LANGUAGE:DU\r\nSUPPORT_LANGUAGE:800000,0,0,0\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Configure(Devcap(c.Support, c.Current)), c.Loaded) << LogText();
    }
    EXPECT_NE(LogText().find("Get xml language default:1, support:3,0,0,0.\n"), std::string::npos);
    EXPECT_NE(LogText().find("Default language(36) has no language code.\n"), std::string::npos);
}

TEST_F(ConfigLanguageTest, NothingIsLoadedFromADevcapThatDoesNotSayIt) {
    std::string deep;
    // So many levels could exhaust the stack of a reader that recursed once per element. The
    // expected message quotes x, so the element at the bottom has to be found, even outside
    // ACustomCfg.
    for (int i = 0; i < 100000; ++i) {
        deep += "<n>";
    }
    deep += "<CurLanguage>x</CurLanguage>";
    for (int i = 0; i < 100000; ++i) {
        deep += "</n>";
    }
    // An empty default reads as 255, above 127, the highest id four words can hold, so it is
    // refused as unsupported. The cut at 120 characters falls inside the ACustomCfg start tag. The
    // 10 << 20 blanks take the file just past 10485760 bytes, so only the leading digits of its
    // size are matched.
    struct Case {
        const char* Name;
        std::string Devcap;
        const char* Message;
    } cases[] = {
        {"default not supported", Devcap("1", "2"),
         "Default language(2) is not in support language(1/0/0/0).\n"},
        {"300 is 44, not supported here", Devcap("7", "300"),
         "Default language(44) is not in support language(7/0/0/0).\n"},
        {"no default element", "<DevCap><ACustomCfg SupportLanguage=\"3\"/></DevCap>",
         "Current language node is NULL.\n"},
        {"an empty default", Devcap("3", ""),
         "Default language(255) is not in support language(3/0/0/0).\n"},
        {"an empty supported set", Devcap("", "1"),
         "Default language(1) is not in support language(0/0/0/0).\n"},
        {"neither", "<DevCap><Other/></DevCap>", "Default and support language are inexistence.\n"},
        {"a word out of range", Devcap("4294967296", "1"),
         "Support language(4294967296) is not a list of decimal numbers.\n"},
        {"a negative word", Devcap("-1", "1"), "is not a list of decimal numbers.\n"},
        {"a hexadecimal word", Devcap("0x10", "4"), "is not a list of decimal numbers.\n"},
        {"a negative default", Devcap("3", "-1"),
         "Current language(-1) is not a decimal number.\n"},
        {"a hexadecimal default", Devcap("3", "0x1"), "is not a decimal number.\n"},
        {"a default past 32 bits", Devcap("3", "4294967297"), "is not a decimal number.\n"},
        {"a default holding an element", Devcap("3", "1<b/>"),
         "Current language holds more than a number.\n"},
        {"truncated", Devcap("3", "1").substr(0, 120), "XmlNode is NULL.\n"},
        {"not XML", "SupportLanguage=3\nCurLanguage=1\n", "XmlNode is NULL.\n"},
        {"deep nesting", "<DevCap><ACustomCfg SupportLanguage=\"3\"/>" + deep + "</DevCap>",
         "Current language(x) is not a decimal number.\n"},
        {"10 MB", Devcap("3", "1") + "<!--" + std::string(10 << 20, ' ') + "-->",
         "/var/devcap/devcap.xml is too large (10485"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Configure(c.Devcap), "");
        EXPECT_NE(LogText().find(c.Message), std::string::npos) << LogText();
    }
}

TEST_F(ConfigLanguageTest, MissingDevcapConfiguresNothing) {
    ASSERT_EQ(std::remove("/var/devcap/devcap.xml"), 0);
    UPDATE_ConfigLanguage();
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(LogText().find("/var/devcap/devcap.xml inexistence\n"), std::string::npos);
}

TEST_F(ConfigLanguageTest, TheRecordersOwnDevcapIsRead) {
    // The starting values differ from the expected ones, so the zeros must come from the call. The
    // test needs the devcap.xml the recorder starts with, which other tests here overwrite or
    // delete.
    uint32_t support[LANG_WORDS] = {1, 1, 1, 1};
    uint8_t current = 9;
    ASSERT_EQ(UPDATE_GetXmlLanguage(support, &current), 0);
    EXPECT_EQ(std::vector<uint32_t>(support, support + LANG_WORDS),
              (std::vector<uint32_t>{7, 0, 0, 0}));
    EXPECT_EQ(current, 0);
}

TEST_F(ConfigLanguageTest, LoaderFailureIsLoggedAndTheFileRemoved) {
    ASSERT_TRUE(personal_fixture::FailTool("loadtools", 3));
    EXPECT_EQ(Configure(Devcap("3", "1")), "(none)");
    EXPECT_NE(LogText().find("Failed to load /tmp/cfginfo.txt, 3.\n"), std::string::npos);
}

TEST_F(ConfigLanguageTest, AFileThatCannotBeWrittenWholeIsNeverLoaded) {
    // Cannot be created at all.
    ASSERT_EQ(mkdir("/tmp/cfginfo.txt", 0755), 0);
    UPDATE_ConfigLanguage();
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(LogText().find("Failed to open /tmp/cfginfo.txt.\n"), std::string::npos);
    ASSERT_EQ(rmdir("/tmp/cfginfo.txt"), 0);

    // A full /tmp: the file is created but its lines do not fit.
    ASSERT_EQ(mount("none", "/tmp", "tmpfs", 0, "size=4k"), 0);
    // The filler takes up the whole 4 KiB file system, so cfginfo.txt can still be created but
    // writing its lines fails for lack of space.
    ASSERT_TRUE(WriteFile("/tmp/filler", std::string(4096, 'f')));
    UPDATE_ConfigLanguage();
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(Exists("/tmp/cfginfo.txt"));
    EXPECT_NE(LogText().find("Failed to write /tmp/cfginfo.txt.\n"), std::string::npos);
    umount2("/tmp", MNT_DETACH);
}

}  // namespace
