/*
 * Checks two separate helpers. FUNC_CountPid looks up running processes by name and is tried with
 * short-lived scripts, with this test program's own process and with names the shell could
 * misread. UPDATE_GetBinPath turns a request's source and path into two strings, the name to fetch
 * Program.bin by and its local path, and is checked with requests built by hand. The counting
 * tests start real processes and use fixed names under /tmp, so they depend on the machine they
 * run on.
 */
#include "frontend/relocation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/bin_path.h"
#include "shared/update_request.h"
#include "support/runner.h"

namespace {

TEST(CountPid, CountsEveryProcessOfTheName) {
    // A script's process carries the script's name, like a second update tool would.
    ASSERT_EQ(UPDATE_System("mkdir -p /tmp/cp && printf '#!/bin/sh\\nsleep 5\\n' > "
                            "/tmp/cp/sleeper && chmod +x /tmp/cp/sleeper"),
              0);
    // No match gives -1 and not 0, the same value a null name gives below.
    EXPECT_EQ(FUNC_CountPid("sleeper"), -1);  // none running
    // Wait (bounded) until both carry their name, so a loaded machine does not race.
    ASSERT_EQ(UPDATE_System("/tmp/cp/sleeper & /tmp/cp/sleeper & i=0; "
                            "until [ \"$(pidof sleeper | wc -w)\" = 2 ] || [ $i -ge 100 ]; "
                            "do sleep 0.1; i=$((i+1)); done"),
              0);
    EXPECT_EQ(FUNC_CountPid("sleeper"), 2);
    UPDATE_System("killall sleeper 2>/dev/null");
    struct stat st;
    EXPECT_NE(stat("/tmp/psResult", &st), 0) << "the process list is removed after use";
    EXPECT_EQ(FUNC_CountPid(nullptr), -1);
}

// A second tool started by an absolute path is still found: processes are listed by
// their executable's base name.
TEST(CountPid, CountsByBaseName) {
    if (std::getenv("RECORDER_EMULATOR") != nullptr) {
        GTEST_SKIP() << "under a user-mode emulator the process list shows the emulator";
    }
    char self[256] = {0};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const int byPath = FUNC_CountPid(self);
    // This process itself matches, so the count is at least one. Other copies may be running,
    // which is why the later checks compare with this number and not with 1.
    EXPECT_GE(byPath, 1);
    // The link holds an absolute path, so there is a slash to find.
    const char* base = std::strrchr(self, '/') + 1;
    EXPECT_EQ(FUNC_CountPid(base), byPath);
    EXPECT_EQ(FUNC_CountPid((std::string("/no/such/dir/") + base).c_str()), byPath);
}

// The search never writes through a link planted at its old scratch file.
TEST(CountPid, APlantedLinkIsNeverWritten) {
    ASSERT_EQ(UPDATE_System("echo keep > /tmp/victim && ln -sf /tmp/victim /tmp/psResult"), 0);
    // The counts are of no interest here, just what is left in the file behind the link.
    FUNC_CountPid("sh");
    FUNC_CountPid("nothing-of-that-name");
    char text[16] = {0};
    FILE* victim = std::fopen("/tmp/victim", "r");
    ASSERT_NE(victim, nullptr);
    size_t n = std::fread(text, 1, sizeof text - 1, victim);
    std::fclose(victim);
    EXPECT_EQ(std::string(text, n), "keep\n");
}

TEST(CountPid, NameIsOneShellWord) {
    // Pasted in bare, the semicolon would start a second command and create the file. Taken as one
    // word, the name simply matches no process.
    EXPECT_EQ(FUNC_CountPid("x; touch /tmp/injected"), -1);
    struct stat st;
    EXPECT_NE(stat("/tmp/injected", &st), 0);
}

TEST(BinPath, ServerNameAndLocalPathByTransportAndPath) {
    // With no path set, cloud has /tmp/Program.bin on both sides while the others ask for the bare
    // name. With a path, tftp and 4 put the directory in front of the server name alone; local, 2
    // and cloud use it for both.
    struct Case {
        uint16_t trans;
        uint16_t pathFlag;
        const char* remotePath;
        const char* server;
        const char* local;
    } cases[] = {
        {TRANS_TFTP, 0, "", "Program.bin", "/tmp/Program.bin"},
        {TRANS_FTP, 0, "", "Program.bin", "/tmp/Program.bin"},
        {TRANS_CLOUD, 0, "", "/tmp/Program.bin", "/tmp/Program.bin"},
        {TRANS_LOCAL, 0, "", "Program.bin", "/tmp/Program.bin"},
        {TRANS_TFTP, 1, "fw/nvr", "fw/nvr/Program.bin", "/tmp/Program.bin"},
        {4, 1, "fw", "fw/Program.bin", "/tmp/Program.bin"},
        {TRANS_LOCAL, 1, "/mnt/usb", "/mnt/usb/Program.bin", "/mnt/usb/Program.bin"},
        {2, 1, "/mnt/usb", "/mnt/usb/Program.bin", "/mnt/usb/Program.bin"},
        {TRANS_CLOUD, 1, "/x", "/x/Program.bin", "/x/Program.bin"},
    };
    for (const Case& c : cases) {
        UpdateRequest request{};
        request.TransType = c.trans;
        request.PathFlag = c.pathFlag;
        std::snprintf(request.RemotePath, sizeof request.RemotePath, "%s", c.remotePath);
        char server[512];
        char local[512];
        UPDATE_GetBinPath(&request, server, local);
        EXPECT_STREQ(server, c.server) << c.trans << "/" << c.pathFlag;
        EXPECT_STREQ(local, c.local) << c.trans << "/" << c.pathFlag;
    }
}

TEST(BinPath, LongDirectoryIsCutNotOverflowed) {
    UpdateRequest request{};
    request.TransType = TRANS_LOCAL;
    request.PathFlag = 1;
    // The last byte stays zero from the initialization, so the directory is still a terminated
    // string.
    std::memset(request.RemotePath, 'd', sizeof request.RemotePath - 1);
    char server[512];
    char local[512];
    UPDATE_GetBinPath(&request, server, local);
    // A directory of 511 characters plus /Program.bin would need 523. A 512-byte buffer holds 511
    // and the terminator, so the file name falls away entirely.
    EXPECT_EQ(std::strlen(server), 511u);
    EXPECT_STREQ(local, server);
}

}  // namespace
