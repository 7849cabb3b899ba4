#include "version/ver_cmp.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

TEST(VerParse, FieldsOfValidTexts) {
    const struct {
        const char* Text;
        const char* Type;
        const char* Value;
        int C;
    } cases[] = {
        {"B3119P02L01C10105", "31101", "419020105", 0},
        {"B3120P01C10107", "31101", "420010007", 1},
        {"B3120", "31000", "420000000", 0},
        {"R3120", "31000", "420000000", 0},
        {"D3120", "31000", "020000000", 0},
        {"A3120C12345", "31123", "120000045", 1},
        {"T3120L07", "31000", "220000700", 0},
        {"C3120L07C99988", "31999", "320000788", 0},
        {"E3120P05L06", "31000", "520050600", 0},
        {"F3120P05", "31000", "520050000", 0},
        {"B3120C10107trailing", "31101", "420000007", 1},
    };
    for (const auto& c : cases) {
        char value[VER_VALUE_SIZE];
        char type[VER_TYPE_SIZE];
        int flag = 0;
        EXPECT_EQ(VER_Parse(c.Text, value, type, &flag), 1) << c.Text;
        EXPECT_STREQ(type, c.Type) << c.Text;
        EXPECT_STREQ(value, c.Value) << c.Text;
        EXPECT_EQ(flag, c.C) << c.Text;
    }
}

TEST(VerParse, InvalidTexts) {
    for (const char* text : {"", "B", "B311", "G3120", "b3120", "B3120X", "B3120P01X",
                             "B3120P01L02X", "B3120L02P01", "B3120L02L03", "B3120P01P02"}) {
        char value[VER_VALUE_SIZE];
        char type[VER_TYPE_SIZE];
        int flag = 0;
        EXPECT_EQ(VER_Parse(text, value, type, &flag), 0) << '"' << text << '"';
    }
}

TEST(VerCompare, OrderingTable) {
    const struct {
        const char* Image;
        const char* Board;
        int Result;
    } cases[] = {
        {"B3120", "B3119", 1},  // both new-style: 5 and 9 compared
        {"B3119", "B3120", -1},
        {"B3119P02", "B3119P02", 0},  // equal is not newer
        {"B3119P03", "B3119P02", 1},
        {"B3120", "R3120", 0},                  // B and R share a digit
        {"D3120", "B3119", -1},                 // class digit 0 against 4
        {"B3219", "B3119", -1},                 // other product line
        {"B3219", "B3100", -1},                 // ... whatever the values
        {"B3115C10205", "B3115", 0},            // old-style board: C group ignored
        {"B3116C10205", "B3116", -1},           // 41600 is not old: Type 31102 vs 31000
        {"B3119L01C10105", "B3119C10105", 1},   // board C 1, image C 0: short compare
        {"B3119C10105", "B3119L01C10105", -1},  // board C 0: full compare, L group wins
        {"B3120C10107", "B3120C10106", 1},      // both C 1: full compare
        {"B3120P01C10107", "B3120C10107", 1},   // C after P also sets the flag
        {"B3120T", "B3999", 1},                 // a text ending in T wins unparsed
        {"G3120", "B3119T", 1},
        {"G3120", "B3119", 0},  // invalid image
        {"B3120", "B31", 0},    // board shorter than five characters
        {"B3120", "", 0},       // empty text ends in no T
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(VER_Compare(c.Image, c.Board), c.Result) << c.Image << " vs " << c.Board;
        testing::internal::GetCapturedStdout();
    }
}

TEST(VerCompare, MissingArgumentsAndMessages) {
    EXPECT_EQ(VER_Compare(nullptr, "B3120"), -1);
    EXPECT_EQ(VER_Compare("B3120", nullptr), -1);

    testing::internal::CaptureStdout();
    VER_Compare("G3120", "B3119");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid img version G3120\n");
    testing::internal::CaptureStdout();
    VER_Compare("B3120", "B31");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid board version B31\n");
    testing::internal::CaptureStdout();
    VER_Compare("B3119P02L01C10105", "B3120P01C10107");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Image version B3119P02L01C10105 (Type 31101, Value 419020105, C 0), Board "
              "version B3120P01C10107 (Type 31101, Value 420010007, C 1)\n");
}

}  // namespace
