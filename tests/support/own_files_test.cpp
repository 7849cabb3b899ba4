// The tool's own files under fixed names in /tmp and /var/log: what is found under a
// name is kept only when it is the tool's own, and nothing is written through a link.
#include "support/own_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/test_files.h"
#include "support/log.h"
#include "support/package_file.h"

namespace {

constexpr const char* kName = "/tmp/own-test";
constexpr const char* kVictim = "/tmp/victim";

// Unlinking first keeps the write from following a link left by an earlier case. The mode is set
// by chmod afterwards because the umask can take bits off a create mode, such as the write bits
// for others in 0666.
void Put(const char* path, const std::string& text, mode_t mode) {
    ::unlink(path);
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path, mode), 0);
}

std::string Text(const char* path) {
    return testcommon::ReadFile(path);
}

// What lies under the name before the open, and whether the open keeps it.
struct Found {
    const char* what;
    bool kept;
    void (*plant)();
};

// Each entry clears the name itself, then puts one kind of thing there or nothing. Only the 0644
// regular file with a single name is kept: 0666 lets others write, a hard link gives a link count
// of 2, and opening a pipe for writing would normally wait for a reader.
const Found kFound[] = {
    {"nothing", false, [] { ::unlink(kName); }},
    {"the tool's own file", true, [] { Put(kName, "old\n", 0644); }},
    {"a file others may write", false, [] { Put(kName, "old\n", 0666); }},
    {"a link to a victim", false,
     [] {
         ::unlink(kName);
         (void)::symlink(kVictim, kName);
     }},
    {"a second name of a victim", false,
     [] {
         ::unlink(kName);
         (void)::link(kVictim, kName);
     }},
    {"a pipe nobody reads", false,
     [] {
         ::unlink(kName);
         (void)::mkfifo(kName, 0666);
     }},
};

TEST(OwnFiles, OpenKeepsOnlyTheToolsOwnFileAndNeverWritesThroughAName) {
    for (const Found& f : kFound) {
        SCOPED_TRACE(f.what);
        Put(kVictim, "victim\n", 0644);
        f.plant();
        int fd = UPDATE_OpenOwnFile(kName, O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new\n", 4), 4);
        ::close(fd);
        // A kept file grows through O_APPEND; any other is replaced and holds just the new text.
        EXPECT_EQ(Text(kName), f.kept ? "old\nnew\n" : "new\n");
        EXPECT_EQ(Text(kVictim), "victim\n");
        EXPECT_TRUE(UPDATE_IsOwnFile(kName));
        struct stat st {};
        // lstat looks at the name itself, so a link left in place would show up here instead of
        // its target.
        ASSERT_EQ(::lstat(kName, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_nlink, 1u);
    }
}

TEST(OwnFiles, CreateAlwaysMakesAFreshFileAndRefusesADirectory) {
    for (const Found& f : kFound) {
        SCOPED_TRACE(f.what);
        Put(kVictim, "victim\n", 0644);
        f.plant();
        // Unlike the open above, even the tool's own file loses its old text here.
        ASSERT_EQ(UPDATE_PrepareOwnFile(kName, 0755), 0);
        EXPECT_EQ(Text(kName), "");
        EXPECT_EQ(Text(kVictim), "victim\n");
        struct stat st {};
        ASSERT_EQ(::lstat(kName, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    ::unlink(kName);
    ASSERT_EQ(::mkdir(kName, 0777), 0);
    EXPECT_EQ(UPDATE_CreateOwnFile(kName, 0644), -1);
    EXPECT_EQ(UPDATE_CreateOwnDir(kName, 0755), -1);  // the caller removes it first
    ASSERT_EQ(::rmdir(kName), 0);
    EXPECT_EQ(UPDATE_CreateOwnDir(kName, 0755), 0);
    ::rmdir(kName);
}

TEST(OwnFiles, TheLogIsNeverWrittenThroughAPlantedLink) {
    Put(kVictim, "victim\n", 0644);
    ::unlink(UPDATE_LOG_PATH);
    // The log path itself is a link now, so an open that followed it would append to the victim.
    ASSERT_EQ(::symlink(kVictim, UPDATE_LOG_PATH), 0);
    ASSERT_EQ(UPDATE_OpenLog(), 0);
    UPDATE_LOG_FILE("a line\n");
    UPDATE_CloseLog();
    EXPECT_EQ(Text(kVictim), "victim\n");
    EXPECT_NE(Text(UPDATE_LOG_PATH).find("a line\n"), std::string::npos);
}

TEST(OwnFiles, APackageDirectlyInTmpIsTrustedOnlyWhenItIsTheToolsOwn) {
    Put(kVictim, "victim\n", 0644);
    Put("/tmp/Program.bin", "package", 0644);
    EXPECT_TRUE(UPDATE_PackageIsTrusted("/tmp/Program.bin"));
    // The doubled slash still counts as directly in /tmp, so the stricter check applies to this
    // spelling too.
    EXPECT_TRUE(UPDATE_PackageIsTrusted("/tmp//Program.bin"));  // -local /tmp/
    // 0646 adds write permission for others, and that alone turns the answer.
    ASSERT_EQ(::chmod("/tmp/Program.bin", 0646), 0);
    EXPECT_FALSE(UPDATE_PackageIsTrusted("/tmp//Program.bin"));
    ::unlink("/tmp/Program.bin");
    ASSERT_EQ(::symlink(kVictim, "/tmp/Program.bin"), 0);
    EXPECT_FALSE(UPDATE_PackageIsTrusted("/tmp/Program.bin"));
    // Elsewhere the operator chose the directory.
    ASSERT_EQ(::mkdir("/tmp/usb", 0755), 0);
    ASSERT_EQ(::symlink(kVictim, "/tmp/usb/Program.bin"), 0);
    EXPECT_TRUE(UPDATE_PackageIsTrusted("/tmp/usb/Program.bin"));
}

}  // namespace
