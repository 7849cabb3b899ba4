// The slave boot command: one table of values in and values out (or refusals), then
// the word limit. Messages go to the console here (no log file is open).
#include "bootenv/slave_bootcmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootenv/bootenv_files.h"

namespace {

using bootenv_files::Console;

const std::string kProbe = "sf probe 0";
const std::string kRead1 = "sf read 0x61000000 0x100000 0x300000";
const std::string kRead2 = "sf read 0x62000000 0x400000 0x200000";
const std::string kRead3 = "sf read 0x63000000 0x600000 0x100000";
// The two blanks are intended: a rebuild puts the new address and a blank in front of the old
// arguments, which still carry the blank that followed the old address.
const std::string kNew1 = "sf read 0x91000000  0x100000 0x300000";
const std::string kNew2 = "sf read 0x92000000  0x400000 0x200000";
const std::string kNew3 = "sf read 0x93000000  0x600000 0x100000";
const std::string kBootm2 = "bootm 0x61000000 0x62000000";
const std::string kBootm3 = "bootm 0x61000000 0x62000000 0x63000000";
// A bootm is written afresh from the addresses of the layout, so it has single blanks whatever the
// old one looked like.
const std::string kNewBootm2 = "bootm 0x91000000 0x92000000";
const std::string kNewBootm3 = "bootm 0x91000000 0x92000000 0x93000000";

// Puts ";" between commands and none after the last, the form the boot loader variable has.
std::string Join(std::initializer_list<std::string> commands) {
    std::string text;
    for (const std::string& c : commands) {
        text += (text.empty() ? "" : ";") + c;
    }
    return text;
}

struct Outcome {
    int result;
    int changed;
    std::string value;  // the rebuilt value when changed
    std::string said;
};

// Runs one rebuild on private copies of the text and gathers the result, the change flag, the new
// value and the console output.
Outcome Proc(const std::string& in, uint8_t layout) {
    char value[5120] = {};
    // Copies at most 5119 bytes into the zeroed buffer, so the text stays terminated even for the
    // longest row.
    std::memcpy(value, in.data(), std::min(in.size(), sizeof value - 1));
    char newValue[SLAVE_CMD_SIZE];
    std::memset(newValue, 'X', sizeof newValue);  // shows a rebuild that is not terminated
    Outcome o{};
    // Neither 0 nor 1, so a refusal that forgets to set the flag shows up as a mismatch.
    o.changed = -1;
    o.said = Console(
        [&] { o.result = update_nvram_ProcSlaveBootCmd(value, newValue, &o.changed, layout); });
    // Without a change the buffer may still hold the 'X' filler, so it is read only when a rebuild
    // is reported.
    if (o.changed == 1) {
        // The bounded length keeps an unterminated rebuild from being read past the buffer; it
        // would come out SLAVE_CMD_SIZE long and fail the size check in ValuesInAndOut.
        o.value.assign(newValue, strnlen(newValue, sizeof newValue));
    }
    return o;
}

TEST(SlaveBootCmd, ValuesInAndOut) {
    // Sized so that the input is 1020 characters and still decodes, while its rebuild is too long.
    // The pad is 1020 - 124 - 1 = 895. Rebuilt, each of the three sf reads grows from 36 to 37 and
    // the bootm from 13 to 38, which makes 895 + 1 + 152 = 1048.
    const std::string pad(1020 - Join({kRead1, kRead2, kRead3, "bootm 0x1 0x2"}).size() - 1, 'p');
    const std::string four = Join({kProbe, kRead1, kRead2, kBootm2});
    // The command text is 112 characters, so 911 blanks bring it to 1023, the longest input that
    // decodes. They trail the bootm and vanish when it is rebuilt; one more blank makes the
    // 1024-character row, which is refused.
    const std::string longest = four + std::string(1023 - four.size(), ' ');
    // The number of commands decides the number of images: four load two, five load three, and any
    // other count in the table is refused. Separators inside quotes or after a backslash do not
    // count, so echo 'a;b' is one command. A single bootm address that already belongs to the
    // wanted layout, such as 0x92000000 in second place for layout 1, means there is nothing to
    // rewrite.
    const struct {
        const char* what;
        std::string in;
        uint8_t layout;
        // An empty out stands both for a value that is already right and for a refusal; 0 or -1
        // here tells them apart.
        int result;
        std::string out;  // empty: nothing to write
    } cases[] = {
        {"four commands to layout 1", Join({kProbe, kRead1, kRead2, kBootm2}), 1, 0,
         Join({kProbe, kNew1, kNew2, kNewBootm2})},
        {"five commands to layout 1", Join({kProbe, kRead1, kRead2, kRead3, kBootm3}), 1, 0,
         Join({kProbe, kNew1, kNew2, kNew3, kNewBootm3})},
        {"four commands always end in a two-address bootm", Join({kProbe, kRead1, kRead2, kBootm3}),
         1, 0, Join({kProbe, kNew1, kNew2, kNewBootm2})},
        {"five commands always end in a three-address bootm",
         Join({kProbe, kRead1, kRead2, kRead3, kBootm2}), 1, 0,
         Join({kProbe, kNew1, kNew2, kNew3, kNewBootm3})},
        {"layout 1 back to layout 0",
         Join({kProbe, "sf read 0x91000000 0x100000 0x300000",
               "sf read 0x92000000 0x400000 0x200000", kNewBootm2}),
         0, 0,
         Join({kProbe, "sf read 0x61000000  0x100000 0x300000",
               "sf read 0x62000000  0x400000 0x200000", kBootm2})},
        {"already layout 0", Join({kProbe, kRead1, kRead2, kBootm2}), 0, 0, ""},
        {"one matching address is enough (the third)",
         Join({kProbe, kRead1, kRead2, kRead3, "bootm 0x71000000 0x72000000 0x93000000"}), 1, 0,
         ""},
        {"one matching address is enough (the second)",
         Join({kProbe, kRead1, kRead2, "bootm 0x1 0x92000000"}), 1, 0, ""},
        {"a quoted ; stays inside its command", Join({"echo 'a;b'", kRead1, kRead2, kBootm2}), 1, 0,
         Join({"echo 'a;b'", kNew1, kNew2, kNewBootm2})},
        {"an escaped ; stays inside its command", Join({"echo a\\;b", kRead1, kRead2, kBootm2}), 1,
         0, Join({"echo a\\;b", kNew1, kNew2, kNewBootm2})},
        {"a final ; opens no command", Join({kProbe, kRead1, kRead2, kBootm2}) + ";", 1, 0,
         Join({kProbe, kNew1, kNew2, kNewBootm2})},
        {"an old address of another width keeps every argument",
         Join({kProbe, "sf read 0x1000 0x100000 0x300000", "sf read 0x2000000000 0x400000 0x200000",
               "bootm 0x1000 0x2000000000"}),
         1, 0, Join({kProbe, kNew1, kNew2, kNewBootm2})},
        // Refusals: nothing is rebuilt.
        {"empty", "", 1, -1, ""},
        {"three commands", Join({kRead1, kRead2, kBootm2}), 1, -1, ""},
        {"six commands", Join({kProbe, kProbe, kRead1, kRead2, kRead3, kBootm3}), 1, -1, ""},
        {"an unbalanced quote hides the separators", Join({"echo 'a", kRead1, kRead2, kBootm2}), 1,
         -1, ""},
        {"a bootm of one address", Join({kProbe, kRead1, kRead2, "bootm 0x61000000"}), 1, -1, ""},
        {"layout 2 has no addresses", Join({kProbe, kRead1, kRead2, kBootm2}), 2, -1, ""},
        {"an sf read shorter than the new prefix",
         Join({kProbe, "sf read 0x61 0 1", kRead2, kBootm2}), 1, -1, ""},
        {"no sf read where an image is loaded",
         Join({kProbe, "nand read 0x61000000 0x100000 0x300000", kRead2, kBootm2}), 1, -1, ""},
        // Dropping the old address would drop its quote and put the next ";" inside one.
        {"a quote in the old address word",
         Join({kProbe, "sf read 0x61'00 0x100000 0x3'00000", kRead2, kBootm2}), 1, -1, ""},
        {"no bootm at the end", Join({kProbe, kRead1, kRead2, "go 0x61000000 0x62000000"}), 1, -1,
         ""},
        {"a rebuild that would not fit 1024 bytes",
         Join({pad, kRead1, kRead2, kRead3, "bootm 0x1 0x2"}), 1, -1, ""},
        {"1023 characters still decode", longest, 1, 0, Join({kProbe, kNew1, kNew2, kNewBootm2})},
        {"1024 characters", longest + " ", 1, -1, ""},
        {"5119 characters", std::string(5119, 'x'), 1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Proc(c.in, c.layout);
        EXPECT_EQ(o.result, c.result);
        // Refused and already correct values must both report 0, so that a caller does not write
        // the buffer back.
        EXPECT_EQ(o.changed, c.out.empty() ? 0 : 1);
        EXPECT_EQ(o.value, c.out);
        EXPECT_LE(o.value.size(), SLAVE_CMD_SIZE - 1);
    }
}

// The exact text also fixes the order of steps: list the commands, parse the bootm, then rebuild.
// The bootm is split into words inside its own text, so the later listings show only its first
// word. Its argc of 3 counts the word bootm and two addresses. The fix-up line names all three
// addresses of the layout although only two are used here.
TEST(SlaveBootCmd, MessagesOfARebuild) {
    Outcome o = Proc(Join({kProbe, kRead1, kRead2, kBootm2}), 1);
    EXPECT_EQ(o.said,
              "[update_nvram_ProcSlaveBootCmd]0. argv[0]=sf probe 0, argc 4\n"
              "[update_nvram_ProcSlaveBootCmd]0. argv[1]=" +
                  kRead1 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0. argv[2]=" +
                  kRead2 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0. argv[3]=" +
                  kBootm2 +
                  ", argc 4\n"
                  "OK, SlaveCmd Env (bootm) argc 3 OK\n"
                  "[update_nvram_ProcSlaveBootCmd]0.1. pcTmpArgv[0]=sf probe 0, argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.1. pcTmpArgv[1]=" +
                  kRead1 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.1. pcTmpArgv[2]=" +
                  kRead2 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.1. pcTmpArgv[3]=bootm, argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]SlaveCmd Env Is InCorrect, Need to fix up to "
                  "newValue(0x91000000, 0x92000000, 0x93000000).\n"
                  "[update_nvram_ProcSlaveBootCmd]0.2. pcTmpArgv[0]=sf probe 0, argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.2. pcTmpArgv[1]=" +
                  kRead1 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.2. pcTmpArgv[2]=" +
                  kRead2 +
                  ", argc 4\n"
                  "[update_nvram_ProcSlaveBootCmd]0.2. pcTmpArgv[3]=bootm, argc 4\n");

    // The third address prints as 0 because a value of four commands has only two images.
    EXPECT_NE(Proc(Join({kProbe, kRead1, kRead2, kBootm2}), 0)
                  .said.find("[update_nvram_ProcSlaveBootCmd]SlaveCmd Env Is Correct (0x61000000, "
                             "0x62000000, 0), nothing to fix up.\n"),
              std::string::npos);
    // The remaining checks take one refusal each: too few commands, a layout without addresses,
    // and a bootm with a single address.
    EXPECT_NE(Proc(Join({kRead1, kBootm2}), 1).said.find("Failed to decode bootcmd\n"),
              std::string::npos);
    EXPECT_NE(Proc(Join({kProbe, kRead1, kRead2, kBootm2}), 2)
                  .said.find("Failed to get img slave mem info\n"),
              std::string::npos);
    EXPECT_NE(Proc(Join({kProbe, kRead1, kRead2, "bootm 0x61000000"}), 1)
                  .said.find("Ooo, SlaveCmd Env (bootm) parse err!!! ret -1\n"),
              std::string::npos);
}

// 32 words is the most a command may have; a blank after the 32nd is already too many.
TEST(SlaveBootCmd, WordLimit) {
    // Builds "w0 w1 ... w31", with blanks only between words, so that a row can add the trailing
    // blank itself.
    std::string words32;
    for (int i = 0; i < 32; ++i) {
        words32 += (i ? " w" : "w") + std::to_string(i);
    }
    const struct {
        std::string line;
        // Stays at 32 when there are more words; the surplus is dropped and only the message
        // tells.
        int count;
        bool tooMany;
    } cases[] = {
        {"", 0, false},       {" \t ", 0, false},        {"\tbootm  0x1\t0x2 ", 3, false},
        {words32, 32, false}, {words32 + " ", 32, true}, {words32 + " w32 w33", 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The parser takes writable text, so each row gets its own zeroed copy, longer than the
        // row and therefore terminated.
        char text[SLAVE_CMD_SIZE] = {};
        std::memcpy(text, c.line.data(), c.line.size());
        // One slot more than the word limit, for the null that closes the list.
        char* argv[SLAVE_CMD_MAXARGS + 1];
        int count = 0;
        std::string said = Console([&] { count = update_nvram_ParseLine(text, argv); });
        EXPECT_EQ(count, c.count);
        // At the limit this is argv[32], the last slot, so a full list must be closed too.
        EXPECT_EQ(argv[count], nullptr);
        EXPECT_EQ(said, c.tooMany ? "** Too many args (max. 32), parsed 32 **\n" : "");
    }
    // A bootm of 33 words: the limit, then the parse error, nothing rebuilt.
    Outcome o = Proc(Join({kProbe, kRead1, kRead2, "bootm " + words32}), 1);
    // Here the words are the bootm itself plus 32 more. The parser still returns 32 of them, yet
    // the command must be refused, not rebuilt from a cut list.
    EXPECT_EQ(o.result, -1);
    EXPECT_NE(o.said.find("** Too many args (max. 32), parsed 32 **\n"), std::string::npos);
    EXPECT_NE(o.said.find("parse err!!! ret -1\n"), std::string::npos);
}

}  // namespace
