#include "frontend/parse_args.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "orchestration/run_setup.h"
#include "shared/image_roles.h"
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
    uint32_t types;  // image types the word adds; 0 for none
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
void AddTypes(ParseState& s, uint32_t types) {
    uint32_t mask = UPDATE_RunBoardTypes();
    s.request->UpdateType = static_cast<uint16_t>(s.request->UpdateType | (types & mask));
}

// The words the tool understands besides the image roles' own: the first row holding
// the word decides. A word no row holds goes to the pass-through text for the
// package's own tool. "-web" has no row on purpose: it and its address are passed
// through.
constexpr OptionRow kOptionRows[] = {
    {{"-version", "-ver", "-v"}, ShowVersion, Value::None, 0},
    {{"-i", "-innerversion"}, ShowInnerVersion, Value::None, 0},
    {{"-d", "-debug"}, SetDebug, Value::None, 0},
    // "--help" as every other program on the machine spells it.
    {{"-help", "-h", "--help"}, ShowHelp, Value::None, 0},
    {{"-tftp"}, FromTftp, Value::Remote, 0},
    {{"-ftp"}, FromFtp, Value::Remote, 0},
    {{"-local"}, FromLocal, Value::RemotePath, 0},
    {{"-mycloud"}, FromCloud, Value::Url, 0},
    {{"-check", "-c"}, SetCheck, Value::None, 0},
    {{"-reboot", "-r"}, SetReboot, Value::None, 0},
    {{"-wait", "-w"}, SetWait, Value::None, 0},
    {{"-force", "-f"}, SetForce, Value::None, 0},
    {{"-path", "-P"}, SetPath, Value::RemotePath, 0},
    {{ALL_WORD}, nullptr, Value::None, UPDATE_TYPE_ALL},
    {{"-loop"}, MarkStage, Value::None, 0},
    {{"-u", "-username"}, nullptr, Value::User, 0},
    {{"-p", "-password"}, nullptr, Value::Password, 0},
    {{"-fix"}, SetFix, Value::None, 0},
    {{"0"}, FixMode0, Value::None, 0},
    {{"1"}, FixMode1, Value::None, 0},
};

constexpr size_t kRoleWordRows = [] {
    size_t n = 0;
    for (const IMAGE_ROLE_S& role : kImageRoles) {
        n += role.Words[0].empty() ? 0 : 1;
    }
    return n;
}();

// One row per image role the command line names, from the role table.
constexpr std::array<OptionRow, kRoleWordRows> kRoleRows = [] {
    std::array<OptionRow, kRoleWordRows> rows{};
    size_t n = 0;
    for (const IMAGE_ROLE_S& role : kImageRoles) {
        if (!role.Words[0].empty()) {
            rows[n++] = {role.Words, nullptr, Value::None, role.Type};
        }
    }
    return rows;
}();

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

const OptionRow* FindIn(std::span<const OptionRow> rows, std::string_view word) {
    for (const OptionRow& row : rows) {
        for (std::string_view w : row.words) {
            if (!w.empty() && w == word) {
                return &row;
            }
        }
    }
    return nullptr;
}

// The rows' words and the roles' words never meet, so the search order decides nothing.
const OptionRow* FindRow(std::string_view word) {
    const OptionRow* row = FindIn(kOptionRows, word);
    return row != nullptr ? row : FindIn(kRoleRows, word);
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
        if (row->types != 0) {
            AddTypes(state, row->types);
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
