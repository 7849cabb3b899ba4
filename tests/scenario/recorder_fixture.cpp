#include "scenario/recorder_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";

}  // namespace

RunResult RunHost(const std::vector<std::string>& argv, const std::string& input) {
    char tmpl[] = "/dev/shm/scenario-io-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    std::string io = tmpl;
    std::ofstream(io + "/in", std::ios::binary) << input;

    pid_t pid = fork();
    if (pid == 0) {
        int in = open((io + "/in").c_str(), O_RDONLY);
        int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadHostFile(io + "/out");
    result.err = ReadHostFile(io + "/err");
    std::system(("rm -rf '" + io + "'").c_str());
    return result;
}

Recorder::Recorder(const std::vector<std::string>& options) {
    char tmpl[] = "/dev/shm/scenario-rec-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    base_ = tmpl;
    dir_ = base_ + "/rec";
    std::vector<std::string> argv = {kRecorder, "new", dir_, "--build", BUILD_DIR, "--no-build"};
    argv.insert(argv.end(), options.begin(), options.end());
    RunResult made = RunHost(argv);
    if (made.status != 0) {
        throw std::runtime_error("sim/recorder new failed: " + made.err);
    }
}

Recorder::~Recorder() {
    // No scenario may make the tool program flash it did not erase.
    if (!Exists("/.sim/violations-expected")) {
        RunResult violations = RunHost({kRecorder, "violations", dir_});
        EXPECT_EQ(violations.status, 0) << "writes of unerased flash:\n" << violations.out;
    }
    RunHost({kRecorder, "rm", dir_});
    rmdir(base_.c_str());
}

RunResult Recorder::Run(const std::vector<std::string>& command, const std::string& input) {
    std::vector<std::string> argv = {kRecorder, "run", dir_, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunHost(argv, input);
}

RunResult Recorder::RunIsolated(const std::vector<std::string>& command, const std::string& input) {
    std::vector<std::string> argv = {std::string(SOURCE_DIR) + "/sim/netns", kRecorder, "run", dir_,
                                     "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunHost(argv, input);
}

RunResult Recorder::Shell(const std::string& line, const std::string& input) {
    return Run({"/bin/sh", "-c", line}, input);
}

std::string Recorder::Read(const std::string& path) const {
    return ReadHostFile(dir_ + path);
}

void Recorder::Write(const std::string& path, const std::string& content) const {
    std::ofstream(dir_ + path, std::ios::binary) << content;
}

bool Recorder::Exists(const std::string& path) const {
    struct stat st;
    return lstat((dir_ + path).c_str(), &st) == 0;
}

bool Recorder::Rebooted() const {
    return Exists("/.sim/rebooted");
}
