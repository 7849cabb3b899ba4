// Every script of scripts/ answers --help with its usage and nothing else. Each runs with
// a PATH that holds only what a help answer may need, so a script that took --help for
// something else fails here instead of building, installing or running anything.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/run_program.h"

namespace {

namespace fs = std::filesystem;

TEST(ScriptHelp, EveryScriptAnswersHelp) {
    const fs::path bin = fs::temp_directory_path() / ("script-help." + std::to_string(getpid()));
    fs::create_directories(bin);
    for (const char* tool : {"sed", "readlink", "dirname", "git"}) {
        for (const char* dir : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(dir) + tool)) {
                fs::create_symlink(std::string(dir) + tool, bin / tool);
                break;
            }
        }
    }
    int seen = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(SOURCE_DIR "/scripts")) {
        if (e.path().extension() != ".sh") {
            continue;
        }
        ++seen;
        const std::string name = "scripts/" + e.path().filename().string();
        const testcommon::ProgramRun r =
            testcommon::RunProgram({"/usr/bin/env", "-i", "PATH=" + bin.string(), "/bin/bash",
                                    e.path().string(), "--help"});
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
        EXPECT_EQ(r.err, "") << name;
    }
    EXPECT_GT(seen, 0);
    fs::remove_all(bin);
}

}  // namespace
