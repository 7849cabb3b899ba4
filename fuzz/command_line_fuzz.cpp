// The command line and the relaunch encoders. Any words must parse without a fault;
// words without blanks must survive the relaunch: the package's tool, started with the
// encoded text, sees the same types, flags and pass-through words as this tool did.
#include <cstring>
#include <string>
#include <vector>

#include "apply/relaunch_encoders.h"
#include "flash/layout.h"
#include "frontend/parse_args.h"
#include "fuzz_support.h"
#include "shared/update_request.h"

namespace {

struct Parsed {
    UpdateRequest request;
    char extra[UPDATE_PARA_SIZE];
    int result;
};

Parsed Parse(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    Parsed p{};
    p.result = UPDATE_ParseArgs(static_cast<int>(words.size()), argv.data(), &p.request, p.extra);
    return p;
}

std::vector<std::string> SplitBlanks(const char* text) {
    std::vector<std::string> out;
    std::string word;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ' ') {
            if (!word.empty()) {
                out.push_back(word);
            }
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty()) {
        out.push_back(word);
    }
    return out;
}

// The types a relaunched tool can be told: one type word, or the full update.
uint16_t Relayable(uint16_t type) {
    constexpr uint16_t kWords[] = {UPDATE_TYPE_UIMAGE,       UPDATE_TYPE_PROGRAM,
                                   UPDATE_TYPE_UBOOT,        UPDATE_TYPE_CONFIG,
                                   UPDATE_TYPE_ACTIVEX,      UPDATE_TYPE_SLAVE_UBOOT,
                                   UPDATE_TYPE_SLAVE_KERNEL, UPDATE_TYPE_SLAVE_PROGRAM,
                                   UPDATE_TYPE_ALL};
    for (uint16_t w : kWords) {
        if (w == type) {
            return type;
        }
    }
    return 0;
}

bool IsPrefixOfWords(const std::string& whole, const std::string& prefix) {
    return whole.compare(0, prefix.size(), prefix) == 0 &&
           (prefix.empty() || prefix.back() == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return UPDATE_GetBoardLayout(&ActiveLayout);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = fuzz::Words(data, size, '\n');
    words.insert(words.begin(), "update");
    for (std::string& w : words) {
        w = w.c_str();  // argv words end at their first NUL
    }
    Parsed first = Parse(words);
    FUZZ_CHECK(strnlen(first.extra, sizeof first.extra) < sizeof first.extra);

    char para[UPDATE_PARA_SIZE] = {};
    int whole = UPDATE_EncodePara(&first.request, first.extra, para);
    FUZZ_CHECK(strnlen(para, sizeof para) < sizeof para);

    bool plain = true;
    for (size_t i = 1; i < words.size(); ++i) {
        plain = plain && !words[i].empty() && words[i].find_first_of(" \t") == std::string::npos;
    }
    if (!plain || first.request.InfoKind != INFO_HELP) {
        return 0;
    }
    // The relaunch: the package's tool from the unpacked directory, then "-loop".
    std::vector<std::string> again = {"update", "-local", "/tmp"};
    for (std::string& w : SplitBlanks(para)) {
        again.push_back(w);
    }
    again.push_back("-loop");
    Parsed second = Parse(again);
    FUZZ_CHECK(second.request.UpdateType ==
               Relayable(first.request.UpdateType & ~uint16_t{UPDATE_TYPE_UPDATE}));
    FUZZ_CHECK(second.request.ForceFlag == first.request.ForceFlag);
    FUZZ_CHECK(second.request.RebootFlag == first.request.RebootFlag);
    if (whole == 0) {
        FUZZ_CHECK(std::strcmp(second.extra, first.extra) == 0);
    } else {
        FUZZ_CHECK(IsPrefixOfWords(first.extra, second.extra));
    }
    return 0;
}
