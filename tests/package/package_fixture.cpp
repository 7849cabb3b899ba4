/*
 * Starts the built tools as child processes and makes the files and bytes that package tests work
 * on. RunTool waits for a tool and returns its exit status with both output streams; BuildPackage
 * uses it to run mkpackage and hands back the path of the result. Failures are reported to the
 * running test, but the caller goes on after them.
 */
#include "package/package_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace pkgtest {

ToolRun RunTool(const std::string& name, const std::vector<std::string>& args) {
    static std::atomic<int> serial{0};
    // The process id keeps parallel test programs apart, the atomic counter the calls and threads
    // within one.
    const std::string base =
        "/tmp/tool-run-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";
    const std::string program = std::string(BUILD_DIR) + "/bin/" + name;

    // argv only points into program and args, so both must outlive the spawn; the null entry ends
    // the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    // Files instead of pipes: the child can write any amount while the parent sits in waitpid,
    // with no reader needed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    ToolRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A child ended by a signal has no exit status, so Status then keeps its initial value.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.Status = WEXITSTATUS(status);
        }
    } else {
        ADD_FAILURE() << "cannot start " << program;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = ReadFile(out_path);
    run.Err = ReadFile(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return run;
}

std::string MakeDir(const std::string& tag) {
    std::string templ = "/tmp/" + tag + "-XXXXXX";
    // mkdtemp fills in the X characters in place, which makes templ the path to return.
    if (mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << templ;
    }
    return templ;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void PatchFile(const std::string& path, long offset, const std::string& bytes) {
    // Opening for both input and output keeps the other bytes and needs an existing file.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

// The same n and seed give the same bytes. The high byte of x is taken because the low bits of
// such a generator repeat soon. Seed 0 starts at x = 1, steps to 1015568748 and gives 0x3c first.
std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string BuildPackage(const std::string& dir, const std::vector<std::string>& args) {
    // The name is fixed, so a second build in the same directory goes to the same path.
    const std::string path = dir + "/Program.bin";
    std::vector<std::string> all = {"-o",    path,    "--inner", "INN",
                                    "--pub", "B3120", "--board", "BOARD"};
    all.insert(all.end(), args.begin(), args.end());
    ToolRun run = RunTool("mkpackage", all);
    EXPECT_EQ(run.Status, 0) << run.Err;
    return path;
}

}  // namespace pkgtest
