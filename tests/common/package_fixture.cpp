/*
 * Runs the build's command-line tools and prepares scratch files for tests, reporting trouble as
 * gtest failures; BuildPackage goes through RunTool, which leaves a non-zero exit status for its
 * caller to judge.
 */
#include "common/package_fixture.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace testcommon {

ToolRun RunTool(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(BUILD_DIR) + "/bin/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun run = RunProgram(argv);
    if (run.status < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    }
    return run;
}

std::string MakeDir(const std::string& tag) {
    std::string templ = "/tmp/" + tag + "-XXXXXX";
    // mkdtemp replaces the X's inside templ itself, so the string returned below is the
    // directory's real name.
    if (mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << templ;
    }
    return templ;
}

void PatchFile(const std::string& path, long offset, const std::string& bytes) {
    // Opening for both in and out keeps the bytes outside the patch; out alone would truncate the
    // file.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

std::string BuildPackage(const std::string& dir, const std::vector<std::string>& args) {
    const std::string path = dir + "/Program.bin";
    std::vector<std::string> all = {"-o",    path,    "--inner", "INN",
                                    "--pub", "B3120", "--board", "BOARD"};
    all.insert(all.end(), args.begin(), args.end());
    ToolRun run = RunTool("mkpackage", all);
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

}  // namespace testcommon
