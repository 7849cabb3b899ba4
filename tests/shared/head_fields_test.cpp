/*
 * Checks how a '$'-separated head is split in a caller's buffer and how its checksum text becomes
 * a 32-bit number. The split cases feed heads of differing length and field count to
 * UPDATE_SplitHead, then look at the four copied fields, the count and the buffer itself, which
 * the call modifies. A separate case shows that the given size bounds the work when no terminator
 * exists. The conversion cases need no head and call UPDATE_ParseCrcSum directly.
 */
#include "shared/head_fields.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Count is the number of fields found, which can exceed the four that are kept:
// INN$x$B3120$123$extra$more gives 6. Fields that are not there are expected to be empty.
struct SplitCase {
    std::string Head;
    std::string Inner, Field1, Pub, Crc;
    int Count;
};

TEST(HeadFields, SplitsAtEverySeparatorInPlace) {
    // Longer than the 128 characters kept of the first field. The 40-character second and fourth
    // fields likewise come back cut to 32.
    const std::string longInner(150, 'i');
    const SplitCase cases[] = {
        {"INN$x$B3120$123", "INN", "x", "B3120", "123", 4},
        {"INN$x", "INN", "x", "", "", 2},
        {"INN$$B3120", "INN", "", "B3120", "", 3},
        {"INN$x$B3120$123$extra$more", "INN", "x", "B3120", "123", 6},
        {"", "", "", "", "", 1},
        {longInner + "$" + std::string(40, 'f') + "$P$" + std::string(40, '9'),
         std::string(128, 'i'), std::string(32, 'f'), "P", std::string(32, '9'), 4},
    };
    for (const SplitCase& c : cases) {
        char head[256] = {};
        // At most 255 bytes are copied into the zeroed buffer, so a terminator remains. The
        // longest case needs 234.
        std::memcpy(head, c.Head.data(), std::min<size_t>(c.Head.size(), 255));
        HEAD_FIELDS_S f;
        UPDATE_SplitHead(head, sizeof head, &f);
        EXPECT_EQ(f.InnerVersion, c.Inner) << c.Head;
        EXPECT_EQ(f.Field1, c.Field1) << c.Head;
        EXPECT_EQ(f.PubVersion, c.Pub) << c.Head;
        EXPECT_EQ(f.CrcSum, c.Crc) << c.Head;
        EXPECT_EQ(f.FieldCount, c.Count) << c.Head;
        // Afterwards the buffer reads as field 0.
        EXPECT_EQ(std::string(head), c.Inner.size() == 128 ? longInner : c.Inner);
    }
}

TEST(HeadFields, UnterminatedHeadStaysInsideItsBuffer) {
    // Only the first 16 bytes are the head; what follows must not be read as part of it.
    char buf[32];
    // The '$' at index 3 leaves 12 letters in bytes 4 to 15. The last of them gives way to the
    // terminator, so 11 remain, and byte 16 must still hold its 'B'.
    std::memset(buf, 'A', 16);
    std::memset(buf + 16, 'B', 16);
    buf[3] = '$';
    HEAD_FIELDS_S f;
    UPDATE_SplitHead(buf, 16, &f);
    EXPECT_STREQ(f.InnerVersion, "AAA");
    EXPECT_EQ(std::string(f.Field1), std::string(11, 'A'));
    EXPECT_EQ(f.FieldCount, 2);
    EXPECT_EQ(buf[15], '\0');
    EXPECT_EQ(buf[16], 'B');
}

// The text is read as a signed 64-bit decimal and then cut to its low half, so -1 and 4294967295
// give the same value and 4294967296 gives 0. Leading blanks and a plus sign are accepted, and
// reading stops at the first non-digit. Text without a number gives 0.
TEST(HeadFields, AnnouncedChecksumIsLow32BitsOfSigned64BitConversion) {
    const struct {
        const char* Text;
        uint32_t Value;
    } cases[] = {
        {"4294967295", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu},
        {"58124007", 0x0376E6E7u},
        {"-2147483648", 0x80000000u},
        {"2147483648", 0x80000000u},
        {"4294967296", 0u},
        {"", 0u},
        {"abc", 0u},
        {"  +12x34", 12u},
        {"99999999999999999999", 0xFFFFFFFFu},  // saturates at 2^63 - 1
        {"-99999999999999999999", 0u},          // saturates at -2^63
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UPDATE_ParseCrcSum(c.Text), c.Value) << '"' << c.Text << '"';
    }
}

}  // namespace
