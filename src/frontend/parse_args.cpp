#include "frontend/parse_args.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "flash/layout.h"
#include "support/para_text.h"

namespace {

struct ParseState {
    UpdateRequest* request;
    // Set by the information words and "-loop": the run gets no first-stage bit.
    bool stageMark;
};

using Effect = void (*)(ParseState&);

// The request field a row copies the following word into.
enum class Value { None, Remote, RemotePath, Url, User, Password };

struct OptionRow {
    std::array<std::string_view, 3> words;
    Effect effect;  // nullptr: the row only takes its value
    Value value;
};

void Inform(ParseState& s, uint16_t kind) {
    s.request->UpdateType = 0;
    s.request->InfoKind = kind;
    s.stageMark = true;
}

void ShowVersion(ParseState& s) {
    Inform(s, INFO_VERSION);
}
void ShowInnerVersion(ParseState& s) {
    Inform(s, INFO_INNERVERSION);
}
void ShowHelp(ParseState& s) {
    Inform(s, INFO_HELP);
}
void SetDebug(ParseState& s) {
    s.request->DebugFlag = 1;
}
void FromTftp(ParseState& s) {
    s.request->TransType = TRANS_TFTP;
}
void FromFtp(ParseState& s) {
    s.request->TransType = TRANS_FTP;
}
void FromLocal(ParseState& s) {
    s.request->TransType = TRANS_LOCAL;
    s.request->RebootFlag = 1;
    s.request->PathFlag = 1;
}
void FromCloud(ParseState& s) {
    s.request->TransType = TRANS_CLOUD;
}
void SetCheck(ParseState& s) {
    s.request->CheckFlag = 1;
}
void SetReboot(ParseState& s) {
    s.request->RebootFlag = 1;
}
void SetWait(ParseState& s) {
    s.request->RebootFlag = 0;
}
void SetForce(ParseState& s) {
    s.request->ForceFlag = 1;
}
void SetPath(ParseState& s) {
    s.request->PathFlag = 1;
}
void MarkStage(ParseState& s) {
    s.stageMark = true;
}
void SetFix(ParseState& s) {
    s.request->FixFlag = 1;
}
void FixMode0(ParseState& s) {
    s.request->FixMode = 0;
}
void FixMode1(ParseState& s) {
    s.request->FixMode = 1;
}

// A board takes only the types its layout can write; the others add nothing.
template <uint16_t Bits>
void AddType(ParseState& s) {
    uint32_t mask = UPDATE_ActiveUpdateMask();
    s.request->UpdateType = static_cast<uint16_t>(s.request->UpdateType | (Bits & mask));
}

// The words the tool understands, in the order a word is matched against them: the
// first row holding the word decides. A word no row holds goes to the pass-through
// text for the package's own tool. "-web" has no row on purpose: it and its address
// are passed through.
constexpr OptionRow kOptionRows[] = {
    {{"-version", "-ver", "-v"}, ShowVersion, Value::None},
    {{"-i", "-innerversion"}, ShowInnerVersion, Value::None},
    {{"-d", "-debug"}, SetDebug, Value::None},
    // "--help" as every other program on the machine spells it.
    {{"-help", "-h", "--help"}, ShowHelp, Value::None},
    {{"-tftp"}, FromTftp, Value::Remote},
    {{"-ftp"}, FromFtp, Value::Remote},
    {{"-local"}, FromLocal, Value::RemotePath},
    {{"-mycloud"}, FromCloud, Value::Url},
    {{"-check", "-c"}, SetCheck, Value::None},
    {{"-reboot", "-r"}, SetReboot, Value::None},
    {{"-wait", "-w"}, SetWait, Value::None},
    {{"-force", "-f"}, SetForce, Value::None},
    {{"-path", "-P"}, SetPath, Value::RemotePath},
    {{"uImage"}, AddType<UPDATE_TYPE_UIMAGE>, Value::None},
    {{"program", "program.img"}, AddType<UPDATE_TYPE_PROGRAM>, Value::None},
    {{"u-boot", "u-boot.bin", "uboot"}, AddType<UPDATE_TYPE_UBOOT>, Value::None},
    {{"config", "config.img"}, AddType<UPDATE_TYPE_CONFIG>, Value::None},
    {{"activex", "activex.img"}, AddType<UPDATE_TYPE_ACTIVEX>, Value::None},
    {{"slaveuboot"}, AddType<UPDATE_TYPE_SLAVE_UBOOT>, Value::None},
    {{"slavekernel"}, AddType<UPDATE_TYPE_SLAVE_KERNEL>, Value::None},
    {{"slaveprogram"}, AddType<UPDATE_TYPE_SLAVE_PROGRAM>, Value::None},
    {{"tvconfig", "tvconfig.img"}, AddType<UPDATE_TYPE_TVCONFIG>, Value::None},
    {{"all"}, AddType<UPDATE_TYPE_ALL>, Value::None},
    {{"-loop"}, MarkStage, Value::None},
    {{"-u", "-username"}, nullptr, Value::User},
    {{"-p", "-password"}, nullptr, Value::Password},
    {{"-fix"}, SetFix, Value::None},
    {{"0"}, FixMode0, Value::None},
    {{"1"}, FixMode1, Value::None},
};

// Argument counts (the tool's name included) that a first word allows.
struct CountRule {
    std::string_view word;
    int least;
    int most;
};

// clang-format off
constexpr CountRule kCountRules[] = {
    {"-tftp",    4, 10},
    {"-ftp",     4, 14},
    {"-web",     3, INT_MAX},
    {"-local",   3, INT_MAX},
    {"-mycloud", 4, 10},
    {"-fix",     3, 3},
};
// clang-format on

bool CountFits(std::string_view first, int argc) {
    for (const CountRule& rule : kCountRules) {
        if (rule.word == first) {
            return argc >= rule.least && argc <= rule.most;
        }
    }
    return true;
}

const OptionRow* FindRow(std::string_view word) {
    for (const OptionRow& row : kOptionRows) {
        for (std::string_view w : row.words) {
            if (!w.empty() && w == word) {
                return &row;
            }
        }
    }
    return nullptr;
}

std::span<char> Field(UpdateRequest& r, Value value) {
    switch (value) {
        case Value::Remote:
            return r.Remote;
        case Value::RemotePath:
            return r.RemotePath;
        case Value::Url:
            return r.Url;
        case Value::User:
            return r.User;
        case Value::Password:
            return r.Password;
        case Value::None:
            break;
    }
    return {};
}

// Every field of the request gets its documented default, whatever the caller left.
void SetDefaults(UpdateRequest& r) {
    std::memset(&r, 0, sizeof r);
    r.InfoKind = INFO_HELP;
    r.TransType = TRANS_TFTP;
    r.RebootFlag = 1;
    std::snprintf(r.User, sizeof r.User, "%s", DefaultFtpUser);
    std::snprintf(r.Password, sizeof r.Password, "%s", DefaultFtpPassword);
}

}  // namespace

bool UPDATE_TakesPassword(const char* word) {
    const OptionRow* row = word != nullptr ? FindRow(word) : nullptr;
    return row != nullptr && row->value == Value::Password;
}

int UPDATE_ParseArgs(int argc, char** argv, UpdateRequest* request, char* szExtraPara) {
    if (request == nullptr || argv == nullptr) {
        return -1;
    }
    SetDefaults(*request);
    if (argc >= 2 && argv[1] != nullptr && !CountFits(argv[1], argc)) {
        return -1;
    }

    ParseState state{request, false};
    bool unknown = false;
    // Once a word does not fit the pass-through text, later ones stay out too: the
    // package's tool gets a whole-word prefix of what this tool did not understand,
    // never words shifted out of their place.
    bool passThroughFull = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const OptionRow* row = FindRow(argv[i]);
        if (row == nullptr) {
            unknown = true;
            if (!passThroughFull) {
                passThroughFull = !para_text::AppendWord(szExtraPara, UPDATE_PARA_SIZE, argv[i]);
            }
            continue;
        }
        if (row->effect != nullptr) {
            row->effect(state);
        }
        if (row->value == Value::None) {
            continue;
        }
        // A value word that stands last gets an empty value. Passing it through instead
        // would hand it to the package's tool in front of the "-loop" of the relaunch,
        // which would then be taken as its value. An empty server still ends in the
        // usage text through the address check.
        bool hasValue = i + 1 < argc && argv[i + 1] != nullptr;
        std::span<char> field = Field(*request, row->value);
        std::snprintf(field.data(), field.size(), "%s", hasValue ? argv[i + 1] : "");
        if (hasValue) {
            ++i;
        }
    }

    if (!state.stageMark) {
        request->UpdateType = static_cast<uint16_t>(request->UpdateType | UPDATE_TYPE_UPDATE);
    }
    return unknown ? -1 : 0;
}
