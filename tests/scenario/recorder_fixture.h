// Drives a simulated recorder from the host: the tool only ever runs inside it.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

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

  private:
    std::string base_;  // host directory holding the recorder and captured output
    std::string dir_;   // the recorder's root
};

// Runs a host program with arguments, capturing its output.
RunResult RunHost(const std::vector<std::string>& argv, const std::string& input = "");
