/*
 * Checks whether an image may be installed on the recorder, from its version, its board list and
 * the force flag. The fixture's tests write the installed version and board type as files, pack
 * the image's fields into Buffers and let Decide run the check and hand back the log. A result of
 * 0 accepts, -2 refuses on the version and -3 on the board. The slave uboot test needs no files,
 * because it fills the version globals directly.
 */
#include "version/upgrade_decision.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log.h"
#include "version/recorder_files.h"

namespace {

using recorder_files::Saved;
using testcommon::WriteFile;
using testing::HasSubstr;
using testing::Not;

// Fixed-size copies of the two image texts. The zero fill terminates a shorter text, while one
// that fills its array has no terminator and a longer one is cut.
struct Buffers {
    char Head[256] = {};
    char Compat[1792] = {};
    Buffers(const std::string& head, const std::string& compat) {
        std::memcpy(Head, head.data(), std::min(head.size(), sizeof Head));
        std::memcpy(Compat, compat.data(), std::min(compat.size(), sizeof Compat));
    }
};

class UpgradeDecision : public testing::Test {
  protected:
    // A skip here also keeps the test body from running, so the absolute paths are not touched
    // outside the recorder. TearDown still runs.
    void SetUp() override {
        if (!recorder_files::InsideRecorder()) {
            GTEST_SKIP() << "runs only inside the simulated recorder";
        }
        // Built only after the recorder check, which is why the member is optional, and before the
        // first file is changed.
        saved_.emplace(std::vector<std::string>{"/proc/board_type", "/program/.version",
                                                "/.version", UPDATE_LOG_PATH});
        std::remove("/.version");
    }
    void TearDown() override { UPDATE_CloseLog(); }

    // A failed assertion leaves only this helper, so the calling test carries on.
    static void Installed(const std::string& pub, const std::string& inn) {
        ASSERT_TRUE(WriteFile("/program/.version", "PUB:" + pub + "\nINN:" + inn + "\n"));
    }
    static void Board(const std::string& type) {
        ASSERT_TRUE(WriteFile("/proc/board_type", type + "\n"));
    }
    // Runs the decision with the log file open; returns its result and what was logged.
    static int Decide(int force, Buffers& b, uint32_t* crc, std::string* log) {
        // Emptied first so that the log holds this decision's lines alone.
        WriteFile(UPDATE_LOG_PATH, "");
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(UPDATE_OpenLog(), 0);
        testing::internal::CaptureStdout();
        int result = UPDATE_CheckUpdateValid(force, b.Head, b.Compat, nullptr, crc);
        testing::internal::GetCapturedStdout();
        // Closed before the read so that buffered lines have reached the file.
        UPDATE_CloseLog();
        *log = recorder_files::Read(UPDATE_LOG_PATH).value_or("");
        return result;
    }

    std::optional<Saved> saved_;
};

// Force lifts the version refusal but not the board refusal: B3120 to B3119 passes when forced,
// yet an unlisted board still gives -3. A listed name must match as a whole, so neither NVR
// against NVR-A nor NVR-AB against NVR-A is accepted.
TEST_F(UpgradeDecision, CompatibilityAndVersionTable) {
    // Differs from the listed name only in its last character, so the result 0 shows that the
    // comparison stops before the end of a name this long.
    const std::string long_board = "NVR-0123456789ABCDEF-X";  // 22 characters
    const struct {
        const char* What;
        std::string Board;
        std::string Compat;
        std::string LocalPub;
        std::string ImagePub;
        int Force;
        int Result;
        const char* Logged;
    } cases[] = {
        {"newer on a listed board", "NVR-A", "NVR-B$NVR-A", "B3119", "B3120", 0, 0,
         "Board Compatible"},
        {"equal version", "NVR-A", "NVR-A", "B3119P02", "B3119P02", 0, -2, "not need update!"},
        {"older version", "NVR-A", "NVR-A", "B3120", "B3119", 0, -2, "not need update!"},
        {"other product line", "NVR-A", "NVR-A", "B3119", "B3220", 0, -2, "not need update!"},
        {"invalid image version", "NVR-A", "NVR-A", "B3119", "G3120", 0, -2,
         "Invalid img version G3120"},
        {"image ends in T", "NVR-A", "NVR-A", "B3120", "B3100T", 0, 0, "Board Compatible"},
        {"installed ends in T", "NVR-A", "NVR-A", "B3120T", "B3100", 0, 0, "Board Compatible"},
        {"forced older", "NVR-A", "NVR-A", "B3120", "B3119", 1, 0, "Board Compatible"},
        {"forced, board not listed", "NVR-C", "NVR-A$NVR-B", "B3119", "B3120", 1, -3,
         "Board type is not compatible."},
        {"board not listed", "NVR-C", "NVR-A$NVR-B", "B3119", "B3120", 0, -3,
         "Board type is not compatible."},
        {"empty list", "NVR-A", "", "B3119", "B3120", 0, -3, "Board type is not compatible."},
        {"prefix of a listed name", "NVR", "NVR-A", "B3119", "B3120", 0, -3,
         "Board type is not compatible."},
        {"listed name is a prefix", "NVR-AB", "NVR-A", "B3119", "B3120", 0, -3,
         "Board type is not compatible."},
        {"long names agree on 19 characters", long_board, "NVR-0123456789ABCDEF-Y", "B3119",
         "B3120", 0, 0, "Board Compatible"},
        {"empty entries never match an empty board", "", "$NVR-A$", "B3119", "B3120", 0, -3,
         "Board type is not compatible."},
    };
    for (const auto& c : cases) {
        Installed(c.LocalPub, "INN-LOCAL");
        Board(c.Board);
        // Fields are separated by $: inner version first, public version third, checksum fourth.
        Buffers b("INN-IMAGE$x$" + c.ImagePub + "$42", c.Compat);
        uint32_t crc = 0;
        std::string log;
        EXPECT_EQ(Decide(c.Force, b, &crc, &log), c.Result) << c.What;
        EXPECT_THAT(log, HasSubstr(c.Logged)) << c.What;
        // Checksum and versions are expected in refused cases too, so the head must be split
        // before any refusal returns.
        EXPECT_EQ(crc, 42u) << c.What;
        // The head reads as its first field alone afterwards, because the split ends that field
        // inside the caller's buffer.
        EXPECT_STREQ(b.Head, "INN-IMAGE") << c.What;
        EXPECT_STREQ(LocalPubVersion, c.LocalPub.c_str()) << c.What;
        EXPECT_STREQ(ImagePubVersion, c.ImagePub.c_str()) << c.What;
    }
}

// OTHER0 to OTHER63 take up 64 entries, which makes NVR-A the 65th and gives -3.
TEST_F(UpgradeDecision, BoardBeyondTheSixtyFourthEntryIsNotExamined) {
    std::string list;
    for (int i = 0; i < 64; ++i) {
        list += "OTHER" + std::to_string(i) + "$";
    }
    Board("NVR-A");
    Installed("B3119", "INN");
    uint32_t crc = 0;
    std::string log;
    Buffers late("I$$B3120$1", list + "NVR-A");
    EXPECT_EQ(Decide(0, late, &crc, &log), -3);
    // Dropping OTHER63 with its separator leaves 63 entries, so NVR-A becomes the 64th and is
    // found.
    list.resize(list.size() - std::string("OTHER63$").size());
    Buffers last("I$$B3120$1", list + "NVR-A");
    EXPECT_EQ(Decide(0, last, &crc, &log), 0);
}

TEST_F(UpgradeDecision, UnterminatedListIsReadWithinItsBuffer) {
    Board("NVR-A");
    Installed("B3119", "INN");
    Buffers b("I$$B3120$1", std::string(1792, 'Z'));
    // Overwrites the last six bytes, 1786 to 1791, without a terminator. The name ends exactly at
    // the array's end and must still match.
    std::memcpy(b.Compat + 1792 - 6, "$NVR-A", 6);
    uint32_t crc = 0;
    std::string log;
    EXPECT_EQ(Decide(0, b, &crc, &log), 0);
}

// The checksum is read as an unsigned 32-bit number, so -1 wraps to 0xFFFFFFFF. An empty fourth
// field stores 0, and a fifth field is ignored.
TEST_F(UpgradeDecision, AnnouncedChecksumAndLogLines) {
    Installed("B3119", "INN-LOCAL");
    Board("NVR-A");
    const struct {
        std::string Head;
        uint32_t Crc;
    } cases[] = {
        {"I$$B3120$4294967295", 0xFFFFFFFFu},
        {"I$$B3120$-1", 0xFFFFFFFFu},
        {"I$$B3120$", 0u},
        {"I$$B3120", 7u},  // no fourth field: the caller's value stays
        {"I$$B3120$5$6", 5u},
    };
    for (const auto& c : cases) {
        Buffers b(c.Head, "NVR-A");
        // Preset to 7, so that a value left alone can be told from a stored 0.
        uint32_t crc = 7;
        std::string log;
        EXPECT_EQ(Decide(0, b, &crc, &log), 0) << c.Head;
        EXPECT_EQ(crc, c.Crc) << c.Head;
        // The newline in the expected text keeps 5 from matching a longer number such as 56.
        EXPECT_THAT(log, HasSubstr("*puCrcNum:" + std::to_string(c.Crc) + "\n")) << c.Head;
    }
    Buffers b("IMG-INN$$B3120$1", "NVR-A");
    uint32_t crc = 0;
    std::string log;
    Decide(0, b, &crc, &log);
    // Matched as one piece, which fixes the order of the values as well as the commas and line
    // breaks between them.
    EXPECT_THAT(log, HasSubstr("BoardType:NVR-A, \nLocal InnerVersion: INN-LOCAL, \nImage "
                               "InnerVersion: IMG-INN, \nLocal PubVersion: B3119, \nImage "
                               "PubVersion: B3120\n"));
    EXPECT_STREQ(LocalInnerVersion, "INN-LOCAL");
}

TEST_F(UpgradeDecision, UnreadableVersionFileOrBoardType) {
    Board("NVR-A");
    std::remove("/program/.version");
    Buffers b("I$$B3120$1", "NVR-A");
    uint32_t crc = 0;
    std::string log;
    EXPECT_EQ(Decide(0, b, &crc, &log), -2);
    EXPECT_THAT(log, HasSubstr("get Currentversion failed!\n"));
    // The decision ends at the unreadable version, before any board line is logged.
    EXPECT_THAT(log, Not(HasSubstr("Board")));

    // An unreadable board type reads as "Unknown", which a list may name.
    Installed("B3119", "INN");
    // Stays in scope to the end of the test, so both decisions below run without a readable board
    // type.
    recorder_files::ProcHidden hidden;
    ASSERT_TRUE(hidden.Ok());
    Buffers unknown("I$$B3120$1", "NVR-A$Unknown");
    EXPECT_EQ(Decide(0, unknown, &crc, &log), 0);
    Buffers not_listed("I$$B3120$1", "NVR-A");
    EXPECT_EQ(Decide(0, not_listed, &crc, &log), -3);
}

TEST(SlaveUboot, ReleaseBoundaryTable) {
    const struct {
        const char* Local;
        const char* Image;
        int Up, Down;
    } cases[] = {
        {"B3118", "B3120", 1, 0}, {"B3119", "B3118", 0, 1},
        {"B3119", "B3119", 0, 0}, {"B3118", "B3119", 1, 0},
        {"B3120", "B3121", 0, 0}, {"B3218", "B3220", 0, 0},  // other product line
        {"B3219", "B3118", 0, 0},                            // line is the installed one's
        {"B31", "B3120", 1, 0},  // short installed text: its release reads as below 19
    };
    for (const auto& c : cases) {
        std::strcpy(LocalPubVersion, c.Local);
        std::strcpy(ImagePubVersion, c.Image);
        testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_NeedSlaveUbootUp(), c.Up) << c.Local << " -> " << c.Image;
        EXPECT_EQ(UPDATE_NeedSlaveUbootDown(), c.Down) << c.Local << " -> " << c.Image;
        const std::string said = testing::internal::GetCapturedStdout();
        // Both calls share one capture and at most one of them answers 1, so the message appears
        // once or not at all.
        EXPECT_EQ(said, c.Up + c.Down > 0 ? "\nneed to update slave uboot\n" : "");
    }
}

}  // namespace
