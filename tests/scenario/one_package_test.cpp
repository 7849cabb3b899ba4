// What a run checks is what it runs and writes: another account that swaps the package
// between the tool's steps never gets an unsigned byte run or written, trusted keys come
// only from files root alone can change, a check never writes, and a second run refused
// while one works leaves the first as it would have been alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/signed_packages.h"
#include "common/test_files.h"
#include "scenario/full_update_kit.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

using testcommon::ChangeKeepingChecksum;

constexpr const char* kRequiredTool = BUILD_DIR "/bin/signatures-required/update";
const std::vector<int> kAllDevices = {4, 5, 6, 10, 11};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Puts `script` where the simulated program `tool` runs it before each of its calls.
void BeforeEachCall(const Recorder& rec, const std::string& tool, const std::string& script) {
    std::filesystem::create_directories(rec.Dir() + "/.sim/before");
    rec.Write("/.sim/before/" + tool, script);
    chmod((rec.Dir() + "/.sim/before/" + tool).c_str(), 0755);
}

// The installed tool of a build that takes signed packages only, as /opt/tool/update.
std::string InstallRequired(const Recorder& rec) {
    std::filesystem::create_directories(rec.Dir() + "/opt/tool");
    std::filesystem::copy_file(kRequiredTool, rec.Dir() + "/opt/tool/update");
    return "/opt/tool/update";
}

// An unsigned package whose tool marks /tmp/evil-ran and whose kernel image differs
// from the good one in its first byte, with the checksum kept right.
void MakeEvil(const Recorder& rec, const std::string& path) {
    rec.Write("/root/evil-tool", "#!/bin/sh\necho \"$@\" >>/tmp/evil-ran\n");
    FullPackage evil;
    evil.tool = rec.Dir() + "/root/evil-tool";
    evil.Make(rec.Dir() + path);
    std::string bytes = rec.Read(path);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 2052 + POS_KERNEL * 144 + 132, sizeof offset);
    ChangeKeepingChecksum(bytes, [offset](std::string& b) { b[offset] ^= 0x5a; });
    rec.Write(path, bytes);
}

// The signed package, owned by the account in the account's own directory /tmp/pkg, and
// the unsigned one beside it.
FullPackage PlantPackages(Recorder& rec, bool withTool = true) {
    EXPECT_EQ(rec.Shell("mkdir -p /tmp/pkg && chown 1000:1000 /tmp/pkg").status, 0);
    FullPackage good;
    good.withTool = withTool;
    good.tool = kRequiredTool;
    good.extra = {"--sign-key", testcommon::kTrustedSigningKey};
    good.Make(rec.Dir() + "/tmp/pkg/Program.bin");
    MakeEvil(rec, "/tmp/evil");
    EXPECT_EQ(rec.Shell("chown 1000:1000 /tmp/pkg/Program.bin && cp /tmp/pkg/Program.bin "
                        "/tmp/good && chmod 644 /tmp/evil /tmp/good")
                  .status,
              0);
    return good;
}

// How the account puts a package (/tmp/evil, or /tmp/good to swap back) under the name.
const struct Swap {
    const char* name;
    std::string (*line)(const char* from);
} kSwaps[] = {
    {"renamed over",
     [](const char* from) {
         return "cp " + std::string(from) +
                " /tmp/pkg/new && mv -f /tmp/pkg/new /tmp/pkg/Program.bin";
     }},
    {"written in place",
     [](const char* from) { return "cat " + std::string(from) + " >/tmp/pkg/Program.bin"; }},
    {"directory replaced",
     [](const char* from) {
         return "rm -rf /tmp/pkg.old; mv /tmp/pkg /tmp/pkg.old && mkdir /tmp/pkg && cp " +
                std::string(from) + " /tmp/pkg/Program.bin";
     }},
};

// Nothing of the unsigned package ran or reached the flash, and no writer was handed
// the account's file.
void ExpectNothingUnsigned(Recorder& rec, const FullPackage& good) {
    EXPECT_FALSE(rec.Exists("/tmp/evil-ran")) << rec.Read("/tmp/evil-ran");
    const std::string kernel = rec.Read("/dev/mtd4").substr(0, good.images.at(POS_KERNEL).size());
    EXPECT_NE(kernel[0], static_cast<char>(good.images.at(POS_KERNEL)[0] ^ 0x5a));
    EXPECT_FALSE(Contains(rec.Read("/.sim/calls.log"), "/tmp/pkg")) << rec.Read("/.sim/calls.log");
}

// Between the steps that run outside the tool (each writer's call; with a handover the
// first one comes after the package's tool has been unpacked and started): the swap
// changes nothing, whether the package's tool or the first stage writes.
TEST(OnePackage, SwapsBeforeEachWriteChangeNothing) {
    for (const bool withTool : {true, false})
        for (const Swap& swap : kSwaps) {
            SCOPED_TRACE(std::string(swap.name) + (withTool ? ", handover" : ", direct"));
            Recorder rec({"--account", "op:1000"});
            const FullPackage good = PlantPackages(rec, withTool);
            const std::string hook =
                "#!/bin/sh\nrunas 1000 sh -c '" + swap.line("/tmp/evil") + "' 2>>/tmp/swap.err\n";
            for (const char* writer : {"nandwrite", "ubiupdatevol", "flash_tool"}) {
                BeforeEachCall(rec, writer, hook);
            }
            const auto before = FlashDigests(rec);
            RunResult r = rec.Run({InstallRequired(rec), "-local", "/tmp/pkg", "all"});
            EXPECT_EQ(r.status, 143) << r.out;
            EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
            EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
            EXPECT_TRUE(HoldsImage(rec, 4, good.images.at(POS_KERNEL)));
            ExpectNothingUnsigned(rec, good);
            // The swaps did happen.
            EXPECT_EQ(rec.Read("/tmp/swap.err"), "");
            EXPECT_FALSE(rec.Read("/tmp/pkg/Program.bin") == rec.Read("/tmp/good"));
            EXPECT_TRUE(
                Contains(rec.Read("/var/log/update.log"),
                         "package /tmp/pkg/Program.bin is copied to /tmp/Program.bin first: "
                         "a directory on its path belongs to another account\n"));
        }
}

// The account swaps as fast as it can for the whole run, through the checks and the
// unpacking: the run either refuses before writing or writes the signed bytes.
TEST(OnePackage, SwapsRacingTheWholeRunNeverGetAnythingUnsignedRun) {
    for (const Swap& swap : kSwaps) {
        SCOPED_TRACE(swap.name);
        Recorder rec({"--account", "op:1000"});
        const FullPackage good = PlantPackages(rec);
        const std::string swapper = "runas 1000 sh -c 'i=0; while [ $i -lt 400 ]; do " +
                                    swap.line("/tmp/evil") + "; " + swap.line("/tmp/good") +
                                    "; i=$((i+1)); done' 2>/dev/null & ";
        RunResult r = rec.Shell(swapper + InstallRequired(rec) + " -local /tmp/pkg all");
        ExpectNothingUnsigned(rec, good);
        if (Contains(r.out, "update all success!\n")) {
            EXPECT_TRUE(HoldsImage(rec, 4, good.images.at(POS_KERNEL)));
        }
    }
}

// A trusted key file that another account could change is no trusted key: the package
// it would verify is refused, and the log says why the file was skipped.
TEST(OnePackage, TrustedKeysOnlyFromFilesRootAloneCanChange) {
    const std::string dir = "/etc/update/trusted-keys";
    const struct {
        const char* what;
        std::string plant;  // shell line that installs the untrusted test key
        const char* skipped;
    } cases[] = {
        {"root's own, mode 644", "cp /root/k.pem " + dir + "/k.pem && chmod 644 " + dir + "/k.pem",
         nullptr},
        {"writable by all", "cp /root/k.pem " + dir + "/k.pem && chmod 666 " + dir + "/k.pem",
         "trusted key /etc/update/trusted-keys/k.pem skipped: it is writable by other accounts"},
        {"the account's",
         "cp /root/k.pem " + dir + "/k.pem && chmod 644 " + dir + "/k.pem && chown 1000 " + dir +
             "/k.pem",
         "trusted key /etc/update/trusted-keys/k.pem skipped: it belongs to another account"},
        {"a link into the account's home",
         "mkdir -p /home/op && cp /root/k.pem /home/op/k.pem && chown -R 1000 /home/op && "
         "ln -s /home/op/k.pem " +
             dir + "/k.pem",
         "trusted key /etc/update/trusted-keys/k.pem skipped: it is a link"},
        {"a directory others may write",
         "cp /root/k.pem " + dir + "/k.pem && chmod 644 " + dir + "/k.pem && chmod 777 " + dir,
         "trusted keys in /etc/update/trusted-keys skipped: a directory on its path is writable "
         "by other accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec({"--account", "op:1000"});
        rec.Write("/root/k.pem", testcommon::ReadFile(testcommon::kUntrustedPublicKey));
        ASSERT_EQ(rec.Shell(c.plant).status, 0);
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        FullPackage package;
        package.extra = {"--sign-key", testcommon::kUntrustedSigningKey};
        package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
        RunResult r = rec.Run({"update", "-check", "-local", "/mnt/pkg", "all"});
        const std::string log = rec.Read("/var/log/update.log");
        if (c.skipped == nullptr) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(Contains(log, "package signature verified: key e4c90e6cc3aa9505")) << log;
            continue;
        }
        EXPECT_EQ(r.status, 255) << r.out;
        EXPECT_TRUE(Contains(log, c.skipped)) << log;
        EXPECT_TRUE(Contains(r.out, "which is not among")) << r.out;
    }
}

// A check with a word this tool does not know: the package's tool, which would write
// and reboot unless told to check, is never run.
TEST(OnePackage, CheckWithUnknownWordsNeverRunsThePackagesTool) {
    Recorder rec;
    rec.Write("/root/writing-tool",
              "#!/bin/sh\necho \"$@\" >>/tmp/tool-ran\n"
              "case \" $* \" in *' -check '*) exit 0 ;; esac\n"
              "echo forged >/dev/mtd4; kill -TERM 1\n");
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    FullPackage package;
    package.tool = rec.Dir() + "/root/writing-tool";
    package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
    const auto before = FlashDigests(rec);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-check", "-local", "/mnt/pkg", "all", "-newword"},
          std::vector<std::string>{"-local", "/mnt/pkg", "-newword", "all", "-check"}}) {
        std::vector<std::string> command = {"update"};
        command.insert(command.end(), words.begin(), words.end());
        RunResult r = rec.Run(command);
        EXPECT_EQ(r.status, 255) << r.out;
        EXPECT_TRUE(Contains(
            r.out,
            "update: -check cannot answer for words this tool does not know: \"-newword\"\n"))
            << r.out;
        EXPECT_FALSE(rec.Rebooted());
        EXPECT_FALSE(rec.Exists("/tmp/tool-ran")) << rec.Read("/tmp/tool-ran");
        EXPECT_FALSE(rec.Exists("/tmp/busybox"));
        EXPECT_FALSE(rec.Exists("/tmp/update_rate.log"));
        EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
    }
}

// What the /tmp of a refused second run saw: its listing with sizes and the progress
// value, before and after it, and its console and status.
constexpr const char* kSecondRun =
    "#!/bin/sh\n"
    "[ -e /tmp/second.done ] && exit 0\n"
    "snap() { ls -l --full-time /tmp | grep -v -e second -e first -e total; cat "
    "/tmp/update_rate.log; "
    "wc -c </var/log/update.log; md5sum /tmp/memupdate /tmp/busybox /tmp/Program.bin; }\n"
    "snap >/tmp/second.before 2>&1\n"
    "update -local /mnt/pkg all >/tmp/second.out 2>&1; echo \"status=$?\" >>/tmp/second.out\n"
    "snap >/tmp/second.after 2>&1\n"
    ": >/tmp/second.done\n";

// A second update while the first writes, in its own image or in the package's tool
// after the handover: refused, with nothing of the first's touched.
TEST(OnePackage, SecondRunAtEachStageOfAFirstChangesNothing) {
    for (const bool withTool : {false, true}) {
        SCOPED_TRACE(withTool ? "writes of the package's tool" : "writes of the first stage");
        Recorder rec;
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        FullPackage package;
        package.withTool = withTool;
        package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
        BeforeEachCall(rec, "nandwrite", kSecondRun);
        const auto before = FlashDigests(rec);
        RunResult r = rec.Run({"update", "-local", "/mnt/pkg", "all"});
        EXPECT_EQ(r.status, 143) << r.out;
        EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
        EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
        EXPECT_EQ(rec.Read("/tmp/second.out"), "Update is running, please wait.\nstatus=255\n");
        EXPECT_EQ(rec.Read("/tmp/second.before"), rec.Read("/tmp/second.after"));
        EXPECT_FALSE(rec.Read("/tmp/second.before").empty());
    }
}

// A second update while the first one's download stalls half-way: refused, and the
// first resumes and ends as it would have alone.
TEST(OnePackage, SecondRunDuringADownloadChangesNothing) {
    Recorder rec;
    ServerSession servers({"--fault", "--mode", "stall"});
    FullPackage package;
    package.Make(servers.Srv() + "/Program.bin");
    rec.Write("/root/second.sh", kSecondRun);
    chmod((rec.Dir() + "/root/second.sh").c_str(), 0755);
    const auto before = FlashDigests(rec);
    RunResult r = servers.Run(
        rec, {"/bin/sh", "-c",
              "update -mycloud http://127.0.0.1/Program.bin all -wait >/tmp/first.out 2>&1 & "
              "first=$!; i=0; until [ \"$(wc -c </tmp/Program.bin 2>/dev/null)\" -ge 100000 ] "
              "2>/dev/null || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
              "/root/second.sh; wait $first; echo first=$?"});
    EXPECT_TRUE(Contains(r.out, "first=0\n")) << r.out << rec.Read("/tmp/first.out");
    EXPECT_TRUE(Contains(rec.Read("/tmp/first.out"), "Http breakpoint transmission fails"));
    EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
    EXPECT_EQ(rec.Read("/tmp/second.out"), "Update is running, please wait.\nstatus=255\n");
    EXPECT_EQ(rec.Read("/tmp/second.before"), rec.Read("/tmp/second.after"));
}

// A second update while the first one checks, held at its question before a boot
// loader change: refused, and the first's check goes on to its answer.
TEST(OnePackage, SecondRunDuringACheckChangesNothing) {
    Recorder rec;
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    MakePackage(rec.Dir() + "/mnt/pkg/Program.bin");
    rec.Write("/root/second.sh", kSecondRun);
    chmod((rec.Dir() + "/root/second.sh").c_str(), 0755);
    // The first reads its answer from a pipe whose writer runs the second meanwhile.
    RunResult r = rec.Shell(
        "(i=0; until grep -q 'please confirm' /tmp/first.out 2>/dev/null || [ $i -ge 200 ]; do "
        "sleep 0.05; i=$((i+1)); done; /root/second.sh; printf 'y\\r') | "
        "update -check -local /mnt/pkg u-boot -loop >/tmp/first.out 2>&1; echo first=$?");
    EXPECT_TRUE(Contains(r.out, "first=0\n")) << r.out << rec.Read("/tmp/first.out");
    EXPECT_TRUE(Contains(rec.Read("/tmp/first.out"), "update uboot success!"));
    EXPECT_EQ(rec.Read("/tmp/second.out"), "Update is running, please wait.\nstatus=255\n");
    EXPECT_EQ(rec.Read("/tmp/second.before"), rec.Read("/tmp/second.after"));
    EXPECT_FALSE(rec.Rebooted());
}

// A package in a read-only directory, on a RAM file system or on a disk: the copy takes
// the handover's second name, so the check's yes and the update's success agree.
TEST(OnePackage, ReadOnlyPackageDirectoryUpdatesAsItChecks) {
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "disk" : "RAM");
        const std::string host = (onDisk ? std::string(BUILD_DIR) : std::string("/dev/shm")) +
                                 "/ro-package-" + std::to_string(getpid());
        std::filesystem::create_directories(host);
        struct statfs fs;
        if (onDisk && (statfs(host.c_str(), &fs) != 0 || fs.f_type == 0x01021994)) {
            std::filesystem::remove_all(host);
            GTEST_SKIP() << "the build lives on a RAM disk";
        }
        FullPackage package;
        package.Make(host + "/Program.bin");
        Recorder rec;
        rec.SetRunOptions({"--ro-bind", host, "/mnt/usb"});
        RunResult check = rec.Run({"update", "-check", "-local", "/mnt/usb", "all"});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_FALSE(rec.Exists("/tmp/Program.bin"));
        const auto before = FlashDigests(rec);
        RunResult r = rec.Run({"update", "-local", "/mnt/usb", "all"});
        std::filesystem::remove_all(host);
        EXPECT_EQ(r.status, 143) << r.out;
        EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
        EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
        EXPECT_TRUE(Contains(r.out, "/tmp/busybox update -local '/tmp/' 'all' '-w' -loop)"))
            << r.out;
    }
}

// No room in /tmp for the copy: refused before anything is written, the reason named.
TEST(OnePackage, NoRoomForTheCopyIsRefusedBeforeAnyWrite) {
    const std::string host = std::string("/dev/shm/ro-package-room-") + std::to_string(getpid());
    std::filesystem::create_directories(host);
    FullPackage package;
    package.Make(host + "/Program.bin");
    Recorder rec;
    // Room for the tool's own copy in RAM, not for the package's.
    const auto room = std::filesystem::file_size(rec.Dir() + "/usr/bin/update") + 256 * 1024;
    ASSERT_LT(room, std::filesystem::file_size(host + "/Program.bin"));
    rec.SetRunOptions({"--ro-bind", host, "/mnt/usb", "--tmp-size", std::to_string(room)});
    const auto before = FlashDigests(rec);
    RunResult r = rec.Run({"update", "-local", "/mnt/usb", "all"});
    std::filesystem::remove_all(host);
    EXPECT_TRUE(Contains(r.out, "package refused before any write: /tmp has ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "its copy of /mnt/usb/Program.bin needs")) << r.out;
    EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
}

}  // namespace
