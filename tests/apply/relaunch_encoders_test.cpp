/*
 * Checks the functions that append option words to a fixed-size parameter text: the type word, the
 * force and reboot flags, and the pass-through text that joins them with extra words. Para
 * supplies the buffer with a chosen start, and the tests compare the whole text afterwards, so
 * damage to earlier content shows as well as a wrong word. The table tests pin exact words and
 * blanks; the last two fill the text to its limit and expect -1 with no word cut.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apply/relaunch_encoders.h"
#include "shared/update_request.h"

namespace {

// A parameter text with guard bytes behind it, so a write past the 512 bytes shows.
struct Para {
    char text[UPDATE_PARA_SIZE];
    char guard[32];

    // The start may have at most 511 characters, since memcpy checks nothing; the zero fill before
    // it then supplies the terminator.
    explicit Para(const std::string& start = "") {
        std::memset(guard, 0x5a, sizeof guard);
        std::memset(text, 0, sizeof text);
        std::memcpy(text, start.data(), start.size());
    }
    bool GuardIntact() const {
        for (char c : guard) {
            if (c != 0x5a) {
                return false;
            }
        }
        return true;
    }
    // strnlen keeps the read inside the text even when an encoder left no terminator.
    std::string str() const { return std::string(text, strnlen(text, sizeof text)); }
};

struct TypeCase {
    uint32_t type;
    const char* withFallback;
    const char* withoutFallback;
};

TEST(EncodeType, WordsOfSingleTypesAndFallback) {
    const TypeCase cases[] = {
        {0x001, "uImage ", "uImage "},
        {0x002, "program ", "program "},
        {0x004, "uboot ", "uboot "},
        {0x008, "config ", "config "},
        {0x020, "activex ", "activex "},
        {0x100, "slaveuboot ", "slaveuboot "},
        {0x200, "slavekernel ", "slavekernel "},
        {0x400, "slaveprogram ", "slaveprogram "},
        {0x0a3, "all ", "all "},
        // No word of their own: combinations, nothing, and types without a word.
        {0x003, "all ", ""},
        {0x0e3, "all ", ""},
        {0x000, "all ", ""},
        {0x010, "all ", ""},
        {0x040, "all ", ""},
        {0x080, "all ", ""},
        {0x800, "all ", ""},
    };
    for (const TypeCase& c : cases) {
        Para a("x ");
        Para b("x ");
        // The second argument works in reverse: 0 lets a type without a word fall back to "all ",
        // 1 leaves the text as it was.
        EXPECT_EQ(UPDATE_EncodeType(c.type, 0, a.text), 0);
        EXPECT_EQ(UPDATE_EncodeType(c.type, 1, b.text), 0);
        EXPECT_EQ(a.str(), std::string("x ") + c.withFallback) << std::hex << c.type;
        EXPECT_EQ(b.str(), std::string("x ") + c.withoutFallback) << std::hex << c.type;
    }
}

TEST(EncodeFlags, ForceThenRebootOrWait) {
    // Each flag brings its own leading blank, so "all " followed by " -w" has two.
    const struct {
        int force;
        int reboot;
        const char* text;
    } cases[] = {
        {0, 0, "all  -w"},    {0, 1, "all  -r"}, {1, 0, "all  -f -w"},
        {1, 1, "all  -f -r"}, {2, 2, "all  -w"},  // only 1 counts as set
    };
    for (const auto& c : cases) {
        Para p("all ");
        EXPECT_EQ(UPDATE_EncodeFlags(c.force, c.reboot, p.text), 0);
        EXPECT_EQ(p.str(), c.text) << c.force << " " << c.reboot;
    }
}

TEST(EncodePara, PassThroughParameters) {
    // Here words end in a blank instead, and reboot 1 adds nothing. Bit 0x40 does not count
    // towards the type word: 0x0041 gives "uImage " as 0x001 does, while 0x0043 leaves 0x003,
    // which has no word.
    const struct {
        uint16_t type;
        uint16_t force;
        uint16_t reboot;
        const char* extra;
        const char* text;
    } cases[] = {
        {0x0043, 1, 0, "", "-f -w "},  // two types have no word and no fallback here
        {0x00e3, 0, 1, "W ", "all W "},
        {0x00e3, 1, 0, "W ", "all -f -w W "},
        {0x0041, 0, 1, "-web 1.2.3.4 ", "uImage -web 1.2.3.4 "},
        {0x0000, 0, 1, "", ""},
    };
    for (const auto& c : cases) {
        UpdateRequest r{};
        r.UpdateType = c.type;
        r.ForceFlag = c.force;
        r.RebootFlag = c.reboot;
        Para p;
        EXPECT_EQ(UPDATE_EncodePara(&r, c.extra, p.text), 0);
        EXPECT_EQ(p.str(), c.text) << std::hex << c.type;
    }
}

// A text that is nearly full takes no half words.
TEST(Encoders, NeverOverflowAndNeverCutAWord) {
    // Of the 511 usable characters 3 are left, too few even for the 4 of "all ".
    Para type(std::string(508, 'a'));
    EXPECT_EQ(UPDATE_EncodeType(0x001, 0, type.text), -1);
    EXPECT_EQ(type.str(), std::string(508, 'a'));
    EXPECT_EQ(UPDATE_EncodeType(0x0a3, 0, type.text), -1);
    EXPECT_EQ(type.str(), std::string(508, 'a'));
    EXPECT_TRUE(type.GuardIntact());

    // 507 + 4 = 511, the largest text that still leaves a byte for the terminator.
    Para fits(std::string(507, 'a'));
    EXPECT_EQ(UPDATE_EncodeType(0x0a3, 0, fits.text), 0);
    EXPECT_EQ(fits.str().size(), 511u);

    // " -f" brings the text to 509, and " -w" would need 512: the call fails, but the flag already
    // added stays.
    Para flags(std::string(506, 'a'));
    EXPECT_EQ(UPDATE_EncodeFlags(1, 0, flags.text), -1);
    EXPECT_EQ(flags.str(), std::string(506, 'a') + " -f");
    EXPECT_TRUE(flags.GuardIntact());
}

TEST(EncodePara, LongPassThroughIsCutOnABlank) {
    // 51 words of 9 characters and a blank: 510 characters of pass-through text.
    std::string extra;
    for (int i = 0; i < 51; ++i) {
        extra += "word" + std::to_string(10000 + i) + " ";
    }
    ASSERT_EQ(extra.size(), 510u);
    UpdateRequest r{};
    r.UpdateType = 0x00e3;
    r.ForceFlag = 1;
    r.RebootFlag = 0;
    Para p;

    EXPECT_EQ(UPDATE_EncodePara(&r, extra.c_str(), p.text), -1);
    std::string full = "all -f -w " + extra;
    std::string got = p.str();
    EXPECT_TRUE(p.GuardIntact());
    EXPECT_LE(got.size(), 511u);
    EXPECT_EQ(full.compare(0, got.size(), got), 0) << got;
    EXPECT_EQ(got.back(), ' ');
    // The prefix "all -f -w " takes 10 characters and 50 words take 500, so 510 is the only length
    // above 501 that ends on a blank.
    EXPECT_GT(got.size(), 511u - 10u);  // only the word that did not fit is missing
}

}  // namespace
