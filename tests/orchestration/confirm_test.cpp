/*
 * Feeds typed characters to the confirmation prompt through StdinFeed and checks the answer, the
 * echo and the return value. UPDATE_ReadLine is tried first for its editing rules, then
 * UPDATE_Confirm for which finished answers count as a yes. Each feed must be in place before the
 * call that reads it.
 */
#include "orchestration/confirm.h"

#include <gtest/gtest.h>

#include <string>

#include "orchestration/stdin_feed.h"

namespace {

struct LineCase {
    const char* name;
    std::string typed;
    int result;
    std::string answer;
    // Differs from the answer once something is erased: a backspace shows as "\b \b", which steps
    // back, overwrites with a blank and steps back again.
    std::string echo;
};

TEST(ReadLine, EditsTheAnswerAsTyped) {
    const LineCase cases[] = {
        {"Plain", "yes\r", 0, "yes", "yes"},
        {"BackspaceRemoves", "yx\b\r", 0, "y", "yx\b \b"},
        {"BackspaceAtStartDoesNothing", "\b\by\r", 0, "y", "y"},
        {"ArrowKeysAddNothing", "\x1b[Ay\x1b[D\x1b[B\x1b[C\r", 0, "y", "y"},
        // The escape flag stays set until an arrow letter is dropped.
        {"EscapeThenLetterThenArrow", "\x1bx[Ay\r", 0, "xy", "xy"},
        {"LetterWithoutEscapeIsKept", "[A\r", 0, "A", "A"},
        {"ControlCharactersIgnored", "y\t\n\x7f\r", 0, "y", "y"},
        {"StopsAtTheFirstReturn", "y\rno\r", 0, "y", "y"},
        {"EndOfInput", "yes", -1, "yes", "yes"},
        {"NothingAtAll", "", -1, "", ""},
        // Past the answer's room nothing is stored or echoed, and the line still ends.
        {"LongerThanTheBuffer", std::string(1500, 'a') + "\r", 0, std::string(511, 'a'),
         std::string(511, 'a')},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[CONFIRM_BUFFER_SIZE];
        // Marks the whole buffer, so that a byte written beyond the answer can be told from one
        // left alone.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        int result;
        {
            StdinFeed feed(c.typed);
            testing::internal::CaptureStdout();
            result = UPDATE_ReadLine(buffer);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echo);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(buffer), c.answer);
        // The terminator takes the place right after the answer. For "yes" that is index 3, so
        // index 4 must still hold the mark.
        EXPECT_EQ(buffer[c.answer.size() + 1], '#') << "written past the answer";
    }
}

TEST(Confirm, OnlyLowerCaseYesOrYConfirms) {
    const struct {
        // The answer must match exactly and be ended by a return: "y" alone fails because the
        // input runs out, while "yx\b\r" passes since the erased x is gone before the comparison.
        const char* typed;
        int result;
    } cases[] = {
        {"y\r", 0},  {"yes\r", 0},   {"Y\r", -1}, {"YES\r", -1}, {"yes \r", -1}, {"\r", -1},
        {"n\r", -1}, {"yess\r", -1}, {"y", -1},   {"", -1},      {"yx\b\r", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        StdinFeed feed(c.typed);
        testing::internal::CaptureStdout();
        EXPECT_EQ(UPDATE_Confirm(), c.result);
        std::string console = testing::internal::GetCapturedStdout();
        // Compares the start only, because the echo of the typed characters follows the prompt.
        EXPECT_EQ(console.rfind("\r\nplease make sure the device will not be powered off or "
                                "rebooted while updating!\r\nplease confirm (y/n):",
                                0),
                  0u)
            << console;
    }
}

}  // namespace
