// Drives a simulated recorder from the host: the tool only ever runs inside it.
#pragma once

#include <string>
#include <vector>

#include "common/run_program.h"

using RunResult = testcommon::ProgramRun;

class Recorder {
  public:
    // Lays out a fresh recorder; `options` go to `sim/recorder new`.
    explicit Recorder(const std::vector<std::string>& options = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Runs a command inside; `input` is its standard input.
    RunResult Run(const std::vector<std::string>& command, const std::string& input = "");
    // Runs a command inside, in a private network of its own (loopback only).
    RunResult RunIsolated(const std::vector<std::string>& command, const std::string& input = "");
    // Runs a shell line inside with the recorder's shell.
    RunResult Shell(const std::string& line, const std::string& input = "");

    // Files of the recorder, by their path inside it.
    std::string Read(const std::string& path) const;
    void Write(const std::string& path, const std::string& content) const;
    bool Exists(const std::string& path) const;
    bool Rebooted() const;

    const std::string& Dir() const { return dir_; }
    // Options of `sim/recorder run` (--tmp-size BYTES, --ro-bind ...) for every later run.
    void SetRunOptions(const std::vector<std::string>& options) { runOptions_ = options; }
    const std::vector<std::string>& RunOptions() const { return runOptions_; }

  private:
    std::string base_;  // host directory holding the recorder
    std::string dir_;   // the recorder's root
    std::vector<std::string> runOptions_;
};

// The tool the recorders install and packages carry: UPDATE_TEST_TOOL when set (another
// build's, e.g. the armhf one), else this build's.
const std::string& ToolUnderTest();
// The words that start sim/recorder: behind tests/scenario/with_binfmt.sh when
// UPDATE_TEST_EMULATOR names the emulator the tool under test needs.
std::vector<std::string> RecorderProgram();

// In a forked child: replaces it by argv[0] (a path) with the arguments; 127 when that
// fails.
[[noreturn]] void ExecHost(const std::vector<std::string>& argv);
