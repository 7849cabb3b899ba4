// The manufacturing information of a customisation archive: whatever the file holds,
// the copy keeps every other line byte for byte and carries this unit's identity lines
// (from /proc/env) in place of the file's, or no copy is left at all.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "personalisation/manu_info.h"

namespace {

constexpr const char* kNames[] = {"DEVICE_SERIAL_NUMBER", "MAC_ADDRESS", "BOARD_SERIAL_NUMBER"};
std::map<std::string, std::string> unitLines;

void ReadUnitLines() {
    std::ifstream env("/proc/env");
    std::string line;
    while (std::getline(env, line)) {
        std::string key = line.substr(0, line.find(':'));
        if (line.find(':') != std::string::npos && !unitLines.count(key)) {
            unitLines[key] = line + "\n";
        }
    }
}

// The expected copy, or false when no copy may be left (the unit lacks a line).
bool Model(std::string_view source, std::string* copy) {
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        end = end == std::string_view::npos ? source.size() : end + 1;
        std::string_view line = source.substr(at, end - at);
        std::string_view key = line.substr(0, line.find(':'));
        const char* identity = nullptr;
        for (const char* name : kNames) {
            identity = identity == nullptr && key.starts_with(name) ? name : identity;
        }
        if (identity != nullptr) {
            if (!unitLines.count(identity)) {
                return false;
            }
            *copy += unitLines[identity];
        } else {
            *copy += line;
        }
        at = end;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    ReadUnitLines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = fuzz::ScratchPath("manuinfo.txt");
    const std::string target = fuzz::ScratchPath("manuinfoTmp.txt");
    FUZZ_CHECK(fuzz::WriteFile(source, data, size));
    // libFuzzer's timeout timer would interrupt the reads of the unit's lines through a
    // pipe; the tool itself runs no timer. Held back, it still fires after the call.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, nullptr);
    const int ret = UPDATE_AdaptManuInfo(source.c_str(), target.c_str());
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    std::string expected;
    const bool adaptable = Model(std::string_view(reinterpret_cast<const char*>(data), size),
                                 &expected);
    struct stat st;
    const bool left = stat(target.c_str(), &st) == 0;
    FUZZ_CHECK(ret == 0 || ret == -1);
    FUZZ_CHECK(left == (ret == 0));
    FUZZ_CHECK((ret == 0) == adaptable);
    if (left) {
        std::ifstream in(target, std::ios::binary);
        std::stringstream copy;
        copy << in.rdbuf();
        FUZZ_CHECK(copy.str() == expected);
    }
    unlink(source.c_str());
    unlink(target.c_str());
    return 0;
}
