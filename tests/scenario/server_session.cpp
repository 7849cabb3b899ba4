/*
 * Starts the test servers in a child process and runs recorders inside that child's network
 * namespace. The constructor creates the work directory, forks the server script and waits until a
 * `ready` file appears. Run enters the namespace through the child's pid, so the child has to live
 * as long as commands are run. The destructor stops it before deleting its directory.
 */
#include "scenario/server_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/test_files.h"

ServerSession::ServerSession(const std::vector<std::string>& options) {
    char tmpl[] = "/dev/shm/scenario-srv-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    work_ = tmpl;
    srv_ = work_ + "/srv";
    mkdir(srv_.c_str(), 0755);
    // mkdtemp creates the directory with mode 0700, which would keep another user from reaching
    // srv below it.
    chmod(work_.c_str(), 0755);  // tftpd serves as nobody

    std::vector<std::string> argv = {std::string(SOURCE_DIR) + "/sim/netns",
                                     std::string(SOURCE_DIR) + "/tests/scenario/with_servers.sh",
                                     work_, srv_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    pid_ = fork();
    if (pid_ == 0) {
        ExecHost(argv);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access((work_ + "/ready").c_str(), F_OK) != 0) {
        int status = 0;
        // With WNOHANG, waitpid returns the pid once the child has exited, so a failed start is
        // noticed at the next 20 ms poll instead of after 20 seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_ ||
            std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("test servers did not start: " + work_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServerSession::~ServerSession() {
    // kill with -1 would signal every process the caller may signal, so that value must not get
    // through.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
}

std::string ServerSession::ServerFile(const std::string& name) const {
    return testcommon::ReadFile(work_ + "/" + name);
}

RunResult ServerSession::Run(Recorder& rec, const std::vector<std::string>& command,
                             const std::string& input) {
    std::vector<std::string> argv = {"/usr/bin/nsenter", "--target", std::to_string(pid_), "--net",
                                     "--"};
    for (const std::string& word : RecorderProgram()) {
        argv.push_back(word);
    }
    argv.insert(argv.end(), {"run", rec.Dir()});
    argv.insert(argv.end(), rec.RunOptions().begin(), rec.RunOptions().end());
    // This second "--" separates the recorder's options from the command, whose own words may
    // start with a dash.
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return testcommon::RunProgram(argv, input);
}
