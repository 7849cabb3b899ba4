/*
 * Gives each test a scratch recorder on the host and drives it through child processes. The
 * constructor has sim/recorder lay out the tree, the run methods build a command line around that
 * tree's path, and the destructor checks the flash for bad writes before deleting everything. The
 * file helpers work on the same tree directly from the host, with no run needed.
 */
#include "scenario/recorder_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace {

const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";

// An unset variable and an empty one give the same result, so exporting an empty value selects the
// default.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

}  // namespace

const std::string& ToolUnderTest() {
    // Evaluated at the first call only; changing the variable later in the process has no effect.
    static const std::string tool = Environment("UPDATE_TEST_TOOL").empty()
                                        ? std::string(BUILD_DIR) + "/bin/update"
                                        : Environment("UPDATE_TEST_TOOL");
    return tool;
}

std::vector<std::string> RecorderProgram() {
    const std::string emulator = Environment("UPDATE_TEST_EMULATOR");
    if (emulator.empty()) {
        return {kRecorder};
    }
    return {std::string(SOURCE_DIR) + "/tests/scenario/with_binfmt.sh", emulator, kRecorder};
}

Recorder::Recorder(const std::vector<std::string>& options) {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/dev/shm/scenario-rec-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    base_ = tmpl;
    dir_ = base_ + "/rec";
    std::vector<std::string> argv = {kRecorder, "new", dir_, "--build", BUILD_DIR, "--no-build"};
    argv.insert(argv.end(), options.begin(), options.end());
    RunResult made = testcommon::RunProgram(argv);
    if (made.status != 0) {
        throw std::runtime_error("sim/recorder new failed: " + made.err);
    }
    // A tool from another build replaces the one already laid out; without overwrite_existing,
    // copy_file would fail on the existing file.
    if (ToolUnderTest() != std::string(BUILD_DIR) + "/bin/update") {
        std::filesystem::copy_file(ToolUnderTest(), dir_ + "/usr/bin/update",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

Recorder::~Recorder() {
    // No scenario may make the tool program flash it did not erase.
    if (!Exists("/.sim/violations-expected")) {
        RunResult violations = testcommon::RunProgram({kRecorder, "violations", dir_});
        EXPECT_EQ(violations.status, 0) << "writes of unerased flash:\n" << violations.out;
    }
    // The scratch directory is the test's own (mkdtemp): the recorder and files a test
    // put beside it go with it.
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(base_, ignored);
}

// Shell("exit 7") with no emulator and no run options becomes: sim/recorder run <dir_> -- /bin/sh
// -c "exit 7".
RunResult Recorder::Run(const std::vector<std::string>& command, const std::string& input) {
    std::vector<std::string> argv = RecorderProgram();
    argv.insert(argv.end(), {"run", dir_});
    argv.insert(argv.end(), runOptions_.begin(), runOptions_.end());
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    RunResult result = testcommon::RunProgram(argv, input);
    // A sanitizer report fails the test even where the command's status is ignored.
    for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
        if (result.err.find(mark) != std::string::npos) {
            ADD_FAILURE() << "sanitizer report inside the recorder:\n" << result.err;
            // One failure per run is enough, as the message already carries the whole error
            // output.
            break;
        }
    }
    return result;
}

RunResult Recorder::RunIsolated(const std::vector<std::string>& command, const std::string& input) {
    // The namespace wrapper goes outermost, so the emulator wrapper, if there is one, also starts
    // inside it.
    std::vector<std::string> argv = {std::string(SOURCE_DIR) + "/sim/netns"};
    for (const std::string& word : RecorderProgram()) {
        argv.push_back(word);
    }
    argv.insert(argv.end(), {"run", dir_});
    argv.insert(argv.end(), runOptions_.begin(), runOptions_.end());
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return testcommon::RunProgram(argv, input);
}

RunResult Recorder::Shell(const std::string& line, const std::string& input) {
    return Run({"/bin/sh", "-c", line}, input);
}

std::string Recorder::Read(const std::string& path) const {
    // Plain concatenation, so paths must begin with a slash.
    return testcommon::ReadFile(dir_ + path);
}

void Recorder::Write(const std::string& path, const std::string& content) const {
    testcommon::WriteFile(dir_ + path, content);
}

bool Recorder::Exists(const std::string& path) const {
    struct stat st;
    // lstat does not follow a final symbolic link, so a dangling link counts as existing and an
    // absolute one is not resolved against the host's root.
    return lstat((dir_ + path).c_str(), &st) == 0;
}

bool Recorder::Rebooted() const {
    return Exists("/.sim/rebooted");
}

void ExecHost(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // execv takes non-const pointers but leaves the strings unchanged; they point into argv,
        // which must stay alive until the call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
}
