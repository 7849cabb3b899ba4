#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/scoped_layout.h"
#include "flash/layout.h"
#include "frontend/parse_args.h"
#include "shared/update_request.h"

namespace {

// What a parse should leave; every field starts at the parser's default for an update.
struct Expect {
    // -1 covers a wrong argument count as well as a word that is not understood, even when that
    // word was too long to reach the pass-through text.
    int result = 0;
    // Component bits plus the stage bit 0x0040, which is set from the start. "all" adds 0x00a3,
    // which makes 0x00e3; "-loop" takes the stage bit away and leaves 0x00a3. A version or help
    // word clears the whole value, so "-v all" ends at 0x00a3 and "all -version" at 0.
    uint16_t UpdateType = UPDATE_TYPE_UPDATE;
    // Keeps the kind set by a version word even if a later type word turns the run into an update,
    // as in "-v all".
    uint16_t InfoKind = INFO_HELP;
    uint16_t TransType = TRANS_TFTP;
    uint16_t ForceFlag = 0;
    // Cleared by "-w" and set by "-r". "-local" sets it too, so "-w -local /mnt/usb" ends at 1
    // while "-local /mnt/usb -w" ends at 0.
    uint16_t RebootFlag = 1;
    uint16_t DebugFlag = 0;
    uint16_t PathFlag = 0;
    uint16_t CheckFlag = 0;
    uint16_t FixFlag = 0;
    // Takes 0 or 1. With "2" the mode stays 0 although FixFlag is already 1, and the word itself
    // lands in the pass-through text.
    uint16_t FixMode = 0;
    // A value is cut to one less than its field: 40 characters arrive as 31 here and in the next
    // two fields, while RemotePath keeps 511 and Url 255.
    std::string Remote = "";
    // An option with no value after it replaces this default with an empty string, so a trailing
    // "-u" is not the same as no "-u".
    std::string User = DefaultFtpUser;
    std::string Password = DefaultFtpPassword;
    std::string RemotePath = "";
    std::string Url = "";
    std::string extra = "";  // the pass-through text
};

struct Case {
    const char* name;
    std::vector<std::string> words;  // after the tool's own name
    Expect expect;
    // Limits the component bits but not the stage bit: "all" under 0x23 gives 0xa3 & 0x23 = 0x23,
    // and with 0x40 the result is 0x63. A type word that is masked out still counts as understood.
    uint32_t mask = kKey7Mask;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// `n` words, none understood, that fill the pass-through text to `n` * (len + 1).
std::vector<std::string> Unknown(size_t n, size_t len) {
    std::vector<std::string> words;
    for (size_t i = 0; i < n; ++i) {
        // The last letter differs from word to word, which makes the order and the point of the
        // cut visible. Past 26 words the letters run out.
        words.push_back(std::string(len - 1, 'x') + static_cast<char>('a' + i));
    }
    return words;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives the pass-through form, in which each word, the last one included, is followed by a space.
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += w + " ";
    }
    return text;
}

// Must stand before kCases: both are built at start-up, and within one source file that happens in
// order of definition.
const std::string kLong600 = Repeat('d', 600);

// Counts include the tool's name: a first "-tftp" needs 4 to 10 arguments and a first "-ftp" 4 to
// 14, and a count outside that leaves UpdateType 0 and the server unset. Pass-through text holds
// 511 characters, each word costing its length plus a space. Five words of 100 use 505; the sixth
// would need 606 and is dropped, and so is the "x" after it although it would fit, because adding
// stops at the first misfit.
const Case kCases[] = {
    {"TftpAll", {"-tftp", "192.168.1.2", "all"}, {.UpdateType = 0x00e3, .Remote = "192.168.1.2"}},
    {"LoopKeepsStageBitOff",
     {"-tftp", "192.168.1.2", "all", "-loop"},
     {.UpdateType = 0x00a3, .Remote = "192.168.1.2"}},
    {"VersionThenAllIsAnUpdate", {"-v", "all"}, {.UpdateType = 0x00a3, .InfoKind = INFO_VERSION}},
    {"AllThenVersionIsInformation", {"all", "-version"}, {.UpdateType = 0, .InfoKind = 20}},
    {"InnerVersion", {"-innerversion"}, {.UpdateType = 0, .InfoKind = INFO_INNERVERSION}},
    {"Help", {"-h"}, {.UpdateType = 0, .InfoKind = INFO_HELP}},
    {"TftpWithoutTypeIsStageOnly",
     {"-tftp", "10.0.0.1", "-w"},
     {.UpdateType = 0x0040, .RebootFlag = 0, .Remote = "10.0.0.1"}},
    {"FirstWordNeedNotBeAnOption", {"all"}, {.UpdateType = 0x00e3}},

    // Argument counts, the tool's name included, checked on the first word only.
    {"TftpCountTooSmall", {"-tftp", "1.2.3.4"}, {.result = -1, .UpdateType = 0}},
    {"TftpCountSmallest", {"-tftp", "1.2.3.4", "all"}, {.UpdateType = 0xe3, .Remote = "1.2.3.4"}},
    {"TftpCountLargest",
     {"-tftp", "1.2.3.4", "all", "-w", "-f", "-c", "-r", "-d", "uImage"},
     {.UpdateType = 0xe3,
      .ForceFlag = 1,
      .RebootFlag = 1,
      .DebugFlag = 1,
      .CheckFlag = 1,
      .Remote = "1.2.3.4"}},
    {"TftpCountTooLarge",
     {"-tftp", "1.2.3.4", "all", "-w", "-f", "-c", "-r", "-d", "uImage", "program"},
     {.result = -1, .UpdateType = 0}},
    {"FtpCountLargest",
     {"-ftp", "1.2.3.4", "all", "-u", "bob", "-p", "pw", "-w", "-f", "-c", "-d", "-r", "-loop"},
     {.UpdateType = 0xa3,
      .TransType = TRANS_FTP,
      .ForceFlag = 1,
      .DebugFlag = 1,
      .CheckFlag = 1,
      .Remote = "1.2.3.4",
      .User = "bob",
      .Password = "pw"}},
    {"FtpCountTooLarge",
     {"-ftp", "1.2.3.4", "all", "-u", "bob", "-p", "pw", "-w", "-f", "-c", "-d", "-r", "-loop",
      "uImage"},
     {.result = -1, .UpdateType = 0}},
    {"FtpCountTooSmall", {"-ftp", "1.2.3.4"}, {.result = -1, .UpdateType = 0}},
    {"MycloudCountTooSmall", {"-mycloud", "http://h/p"}, {.result = -1, .UpdateType = 0}},
    {"MycloudCountTooLarge",
     {"-mycloud", "http://h/p", "all", "-w", "-f", "-c", "-r", "-d", "-w", "-f"},
     {.result = -1, .UpdateType = 0}},
    {"Mycloud",
     {"-mycloud", "http://h/Program.bin", "all"},
     {.UpdateType = 0xe3, .TransType = TRANS_CLOUD, .Url = "http://h/Program.bin"}},
    {"LocalCountTooSmall", {"-local"}, {.result = -1, .UpdateType = 0}},
    {"LocalCountHasNoUpperBound",
     {"-local", "/mnt/usb", "all", "-w", "-f", "-c", "-r", "-d", "-w", "-f", "-c", "-r", "-d", "-w",
      "-f"},
     {.UpdateType = 0xe3,
      .TransType = TRANS_LOCAL,
      .ForceFlag = 1,
      .RebootFlag = 0,
      .DebugFlag = 1,
      .PathFlag = 1,
      .CheckFlag = 1,
      .RemotePath = "/mnt/usb"}},
    {"WebCountTooSmall", {"-web"}, {.result = -1, .UpdateType = 0}},
    {"CountOfALaterWordIsNotChecked",
     {"-w", "-tftp", "1.2.3.4", "all", "-f", "-c", "-r", "-d", "-w", "-f", "-c", "-r"},
     {.UpdateType = 0xe3, .ForceFlag = 1, .DebugFlag = 1, .CheckFlag = 1, .Remote = "1.2.3.4"}},

    // Values are cut to their field, leaving the neighbours alone.
    {"ValuesCutToFields",
     {"-ftp", Repeat('r', 40), "all", "-username", Repeat('u', 40), "-password", Repeat('p', 40)},
     {.UpdateType = 0xe3,
      .TransType = TRANS_FTP,
      .Remote = Repeat('r', 31),
      .User = Repeat('u', 31),
      .Password = Repeat('p', 31)}},
    {"PathCutTo511",
     {"-tftp", "1.2.3.4", "all", "-path", kLong600},
     {.UpdateType = 0xe3, .PathFlag = 1, .Remote = "1.2.3.4", .RemotePath = Repeat('d', 511)}},
    {"UrlCutTo255",
     {"-mycloud", Repeat('h', 300), "all"},
     {.UpdateType = 0xe3, .TransType = TRANS_CLOUD, .Url = Repeat('h', 255)}},
    {"ValueOfExactFieldLengthKept",
     {"-tftp", "1.2.3.4", "all", "-u", Repeat('u', 31)},
     {.UpdateType = 0xe3, .Remote = "1.2.3.4", .User = Repeat('u', 31)}},

    // Later words override earlier ones.
    {"WaitAfterLocal",
     {"-local", "/mnt/usb", "-w", "all"},
     {.UpdateType = 0xe3,
      .TransType = TRANS_LOCAL,
      .RebootFlag = 0,
      .PathFlag = 1,
      .RemotePath = "/mnt/usb"}},
    {"LocalAfterWait",
     {"-w", "-local", "/mnt/usb", "all"},
     {.UpdateType = 0xe3,
      .TransType = TRANS_LOCAL,
      .RebootFlag = 1,
      .PathFlag = 1,
      .RemotePath = "/mnt/usb"}},
    {"SecondSourceWins",
     {"-tftp", "1.1.1.1", "-ftp", "2.2.2.2", "all"},
     {.UpdateType = 0xe3, .TransType = TRANS_FTP, .Remote = "2.2.2.2"}},
    {"PathAfterLocal",
     {"-local", "/a", "-P", "/b", "uImage"},
     {.UpdateType = 0x41, .TransType = TRANS_LOCAL, .PathFlag = 1, .RemotePath = "/b"}},
    {"ValueIsNotParsedAsAWord",
     {"-tftp", "1.2.3.4", "all", "-p", "-loop"},
     {.UpdateType = 0xe3, .Remote = "1.2.3.4", .Password = "-loop"}},

    // Update types: every word, and the board's mask.
    {"EveryTypeWordOnAFullMask",
     {"-local", "/d", "uImage", "program.img", "u-boot.bin", "config.img", "activex.img",
      "slaveuboot", "slavekernel", "slaveprogram", "tvconfig.img"},
     {.UpdateType = 0x0f6f, .TransType = TRANS_LOCAL, .PathFlag = 1, .RemotePath = "/d"},
     0xffff},
    {"TypeAliases",
     {"-local", "/d", "program", "u-boot", "uboot", "config", "activex", "tvconfig"},
     {.UpdateType = 0x086e, .TransType = TRANS_LOCAL, .PathFlag = 1, .RemotePath = "/d"},
     0xffff},
    {"Key7MaskDropsTvConfig",
     {"-tftp", "1.2.3.4", "tvconfig", "slaveuboot"},
     {.UpdateType = 0x0140, .Remote = "1.2.3.4"}},
    {"MaskCutsAll", {"-tftp", "1.2.3.4", "all"}, {.UpdateType = 0x63, .Remote = "1.2.3.4"}, 0x23},
    {"TypeOutsideMaskIsSilent",
     {"-tftp", "1.2.3.4", "slaveprogram"},
     {.UpdateType = 0x40, .Remote = "1.2.3.4"},
     0x00ff},
    {"WordsAreMatchedExactly",
     {"-tftp", "1.2.3.4", "All", "-TFTP"},
     {.result = -1, .UpdateType = 0x40, .Remote = "1.2.3.4", .extra = "All -TFTP "}},

    // The boot-environment fix-up.
    {"FixOne", {"-fix", "1"}, {.FixFlag = 1, .FixMode = 1}},
    {"FixZero", {"-fix", "0"}, {.FixFlag = 1, .FixMode = 0}},
    {"FixTwoIsPassedThrough", {"-fix", "2"}, {.result = -1, .FixFlag = 1, .extra = "2 "}},
    {"FixCountIsExact", {"-fix", "1", "-w"}, {.result = -1, .UpdateType = 0}},

    // Words this tool does not understand go to the package's tool.
    {"WebIsPassedThrough",
     {"-web", "1.2.3.4", "all"},
     {.result = -1, .UpdateType = 0xe3, .extra = "-web 1.2.3.4 "}},
    {"UnknownWordsInOrder",
     {"-tftp", "1.2.3.4", "-new", "all", "x"},
     {.result = -1, .UpdateType = 0xe3, .Remote = "1.2.3.4", .extra = "-new x "}},

    // A value word at the end takes an empty value and is not passed through.
    {"UserLastIsEmpty",
     {"-tftp", "1.2.3.4", "all", "-u"},
     {.UpdateType = 0xe3, .Remote = "1.2.3.4", .User = ""}},
    {"PasswordLastIsEmpty",
     {"-ftp", "1.2.3.4", "all", "-password"},
     {.UpdateType = 0xe3, .TransType = TRANS_FTP, .Remote = "1.2.3.4", .Password = ""}},
    {"SourceLastHasNoServer", {"all", "-tftp"}, {.UpdateType = 0xe3}},
    {"LocalLastHasNoPath",
     {"all", "-w", "-local"},
     {.UpdateType = 0xe3, .TransType = TRANS_LOCAL, .RebootFlag = 1, .PathFlag = 1}},

    // The pass-through text keeps whole words up to 511 characters.
    {"PassThroughFilledExactly",
     {"-tftp", "1.2.3.4", Repeat('w', 510)},
     {.result = -1, .Remote = "1.2.3.4", .extra = Repeat('w', 510) + " "}},
    {"PassThroughWordTooLong",
     {"-tftp", "1.2.3.4", Repeat('w', 511), "short"},
     {.result = -1, .Remote = "1.2.3.4", .extra = ""}},
    {"PassThroughStopsAtFirstMisfit",
     Concat(Concat({"-local", "/d", "all"}, Unknown(6, 100)), {"x"}),
     {.result = -1,
      .UpdateType = 0xe3,
      .TransType = TRANS_LOCAL,
      .PathFlag = 1,
      .RemotePath = "/d",
      .extra = Joined(Unknown(5, 100))}},
};

constexpr size_t kGuard = 64;
// Neither zero nor a character found in the table's values, so a stray terminator or a copied
// character changes it.
constexpr unsigned char kGuardByte = 0x5a;

// The request and pass-through text with guard bytes after them, so a write past either
// shows up.
struct Buffers {
    UpdateRequest request;
    // Sits right behind the request, since a byte array needs no padding in front. The guards work
    // only while the members keep this order.
    unsigned char requestGuard[kGuard];
    char extra[UPDATE_PARA_SIZE];
    unsigned char extraGuard[kGuard];
};

bool GuardsIntact(const Buffers& b) {
    for (size_t i = 0; i < kGuard; ++i) {
        if (b.requestGuard[i] != kGuardByte || b.extraGuard[i] != kGuardByte) {
            return false;
        }
    }
    return true;
}

class ParseArgsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseArgsTest, FillsRequest) {
    const Case& c = GetParam();
    // Must live until the parse is done, because the types are masked through whatever
    // ActiveLayout points at.
    ScopedLayout layout(c.mask);

    // argv[argc] is a word of its own, not NULL: reading past the vector would show.
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "update");
    std::vector<char*> argv;
    for (std::string& w : words) {
        // These pointers lead into the strings held by words, which must not grow or change from
        // here on.
        argv.push_back(w.data());
    }
    std::string beyond = "BEYOND";
    argv.push_back(beyond.data());

    Buffers b;
    // The order matters: the pattern covers the whole struct first, then the request and the text
    // are zeroed, which leaves the pattern in the guards alone.
    std::memset(&b, kGuardByte, sizeof b);
    std::memset(&b.request, 0, sizeof b.request);
    std::memset(b.extra, 0, sizeof b.extra);

    // The count comes from words, so argv holds one entry more than the parser is told about.
    int result = UPDATE_ParseArgs(static_cast<int>(words.size()), argv.data(), &b.request, b.extra);

    const Expect& e = c.expect;
    const UpdateRequest& r = b.request;
    EXPECT_EQ(result, e.result);
    EXPECT_EQ(r.UpdateType, e.UpdateType);
    EXPECT_EQ(r.InfoKind, e.InfoKind);
    EXPECT_EQ(r.TransType, e.TransType);
    EXPECT_EQ(r.ForceFlag, e.ForceFlag);
    EXPECT_EQ(r.RebootFlag, e.RebootFlag);
    EXPECT_EQ(r.DebugFlag, e.DebugFlag);
    EXPECT_EQ(r.PathFlag, e.PathFlag);
    EXPECT_EQ(r.CheckFlag, e.CheckFlag);
    EXPECT_EQ(r.FixFlag, e.FixFlag);
    EXPECT_EQ(r.FixMode, e.FixMode);
    // Stops the test before the text fields are read, as a string in an overrun buffer may have no
    // end.
    ASSERT_TRUE(GuardsIntact(b));
    EXPECT_EQ(std::string(r.Remote), e.Remote);
    EXPECT_EQ(std::string(r.User), e.User);
    EXPECT_EQ(std::string(r.Password), e.Password);
    EXPECT_EQ(std::string(r.RemotePath), e.RemotePath);
    EXPECT_EQ(std::string(r.Url), e.Url);
    EXPECT_EQ(std::string(b.extra), e.extra);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ParseArgsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // googletest needs these names to be unique and made of letters,
                             // digits and underscores, which binds the name of a new case too.
                             return std::string(info.param.name);
                         });

// A caller's leftovers in the request do not survive the parse.
TEST(ParseArgs, ResetsEveryFieldToItsDefault) {
    ScopedLayout layout(kKey7Mask);
    UpdateRequest r;
    // Gives each 16-bit field 0x7f7f, so a field the parser forgets cannot pass for a default.
    std::memset(&r, 0x7f, sizeof r);
    // Terminated text, so an old URL that was not cleared would still read as a proper string and
    // fail the comparison below.
    std::memset(r.Url, 'z', sizeof r.Url - 1);
    r.Url[sizeof r.Url - 1] = '\0';
    char extra[UPDATE_PARA_SIZE] = {};
    char name[] = "update";
    char all[] = "all";
    char* argv[] = {name, all, nullptr};

    ASSERT_EQ(UPDATE_ParseArgs(2, argv, &r, extra), 0);
    EXPECT_EQ(r.ForceFlag, 0);
    EXPECT_EQ(r.FixFlag, 0);
    EXPECT_EQ(r.FixMode, 0);
    EXPECT_EQ(r.CheckFlag, 0);
    EXPECT_STREQ(r.Remote, "");
    EXPECT_STREQ(r.Url, "");
}

// The build's own board layout, as the tool selects it.
TEST(ParseArgs, BuiltInLayoutMasksTypes) {
    const BOARD_LAYOUT_S* saved = ActiveLayout;
    // Writes straight into the global, which is why the old pointer is saved first and put back at
    // the end.
    ASSERT_EQ(UPDATE_GetBoardLayout(&ActiveLayout), 0);
    UpdateRequest r{};
    char extra[UPDATE_PARA_SIZE] = {};
    char name[] = "update";
    char tftp[] = "-tftp";
    char addr[] = "1.2.3.4";
    char all[] = "all";
    char tv[] = "tvconfig";
    char* argv[] = {name, tftp, addr, all, tv, nullptr};

    EXPECT_EQ(UPDATE_ParseArgs(5, argv, &r, extra), 0);
    // The TV bit is expected only if the board's mask has it. With a mask of 0x27ff the bit 0x0800
    // is absent, and the value stays 0x00e3.
    EXPECT_EQ(r.UpdateType, (UPDATE_TYPE_ALL | UPDATE_TYPE_UPDATE) |
                                (UPDATE_TYPE_TVCONFIG & ActiveLayout->UpdateMask));
    ActiveLayout = saved;
}

}  // namespace
