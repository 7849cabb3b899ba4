// A package read in place from a directory of the recorder: the check, the decision and
// the outcome of the run as a user sees them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "scenario/console_text.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A recorder with a package at /mnt/pkg/Program.bin.
struct LocalPackage {
    explicit LocalPackage(const PackageSpec& spec = {},
                          const std::vector<std::string>& options = {})
        : rec(options) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        MakePackage(rec.Dir() + "/mnt/pkg/Program.bin", spec);
    }
    std::string Package() const { return rec.Read("/mnt/pkg/Program.bin"); }
    Recorder rec;
};

struct CheckCase {
    const char* name;
    PackageSpec spec;
    std::vector<std::string> words;  // after "-check -local /mnt/pkg"
    int status;
    const char* console;  // a line the run must print
    std::function<void(std::string&)> damage;
};

PackageSpec WithExtra(std::vector<std::string> extra) {
    PackageSpec spec;
    spec.extra = std::move(extra);
    return spec;
}
PackageSpec WithPub(const char* pub) {
    PackageSpec spec;
    spec.pub = pub;
    return spec;
}
PackageSpec KernelOf(size_t size) {
    PackageSpec spec;
    spec.kernelSize = size;
    spec.extra.push_back("--allow-oversize");  // mkpackage refuses it otherwise
    return spec;
}
PackageSpec ForBoard(const char* board) {
    PackageSpec spec;
    spec.boards = {board};
    return spec;
}

TEST(LocalCheck, OutcomeOfEachKindOfPackage) {
    const CheckCase cases[] = {
        {"Good", {}, {"all"}, 0, "Begin to start watch!\n", nullptr},
        {"BadChecksum",
         WithExtra({"--announce-crc", "12345"}),
         {"all"},
         252,
         "update check crc failed.\nerr:-4!\nload or update failed!err:-4\n",
         nullptr},
        // The check answers as the forced update would: a head without a checksum field
        // goes on unverified when forced, a wrong checksum never does.
        {"BadChecksumForced",
         WithExtra({"--announce-crc", "12345"}),
         {"-force", "all"},
         252,
         "update check crc failed.\n",
         nullptr},
        {"NoChecksumField",
         WithExtra({"--no-crc"}),
         {"all"},
         252,
         "update check crc failed.\n",
         nullptr},
        {"NoChecksumFieldForced",
         WithExtra({"--no-crc"}),
         {"-force", "all"},
         0,
         "the package head announces no checksum: forced update goes on unverified\n",
         nullptr},
        // A check answers for the write too: an image its partition cannot hold fails it.
        {"KernelTooLarge",
         KernelOf(0x800000 + 0x20000),
         {"all"},
         255,
         "package refused before any write: uImage image of 8519680 bytes at flash offset 0 "
         "does not fit partition kernel of 8388608 bytes\nerr:-1!\n",
         nullptr},
        {"NotCompatible", ForBoard("OTHER_BOARD"), {"all"}, 253, "err:-3!\n", nullptr},
        {"NotNewer", WithPub("B1022P14L03C00107"), {"all"}, 254, "err:-2!\n", nullptr},
        {"NotNewerForced", WithPub("B1022P14L03C00107"), {"-force", "all"}, 0, "", nullptr},
        {"Empty",
         {},
         {"all"},
         255,
         "update failed! please try again!\nerr:-1!\n",
         [](std::string& p) { p.clear(); }},
        {"ShortHead",
         {},
         {"all"},
         255,
         "update failed! please try again!\n",
         [](std::string& p) { p.resize(100); }},
        {"EndsInsideTheTable",
         {},
         {"all"},
         252,
         "update check crc failed.\n",
         [](std::string& p) { p.resize(2300); }},
        {"UnterminatedCompatList",
         {},
         {"all"},
         253,
         "err:-3!\n",
         [](std::string& p) { p.replace(256, 1792, std::string(1792, 'A')); }},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalPackage local(c.spec);
        if (c.damage) {
            std::string bytes = local.Package();
            c.damage(bytes);
            local.rec.Write("/mnt/pkg/Program.bin", bytes);
        }
        local.rec.Write("/tmp/update_rate.log", "37");
        const std::string before = local.Package();
        std::vector<std::string> command = {"update", "-check", "-local", "/mnt/pkg"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        RunResult r = local.rec.Run(command);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(ContainsInOrder(r.out, c.console)) << r.out;
        EXPECT_FALSE(local.rec.Rebooted());
        EXPECT_FALSE(Contains(r.out, "success"));
        // The package read in place is never changed; a failed check removes the
        // progress file, a good one leaves it alone.
        EXPECT_EQ(local.Package(), before);
        EXPECT_EQ(local.rec.Exists("/tmp/update_rate.log"), c.status == 0);
    }
}

TEST(LocalUpdate, AFailedWorkerRebootsEvenWithWait) {
    // The kernel partition cannot be erased: the write fails and ends the update.
    LocalPackage local({}, {"--fault", "mtd4:erase-fail-block=0"});
    RunResult r = local.rec.Run({"update", "-local", "/mnt/pkg", "all", "-wait"});
    EXPECT_EQ(r.status, 143);
    EXPECT_TRUE(local.rec.Rebooted());
    EXPECT_TRUE(ContainsInOrder(r.out,
                                "update failed! please try again!, ulRet=1\nerr:1!\n"
                                "Update failed. System reboot soon...\n"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "success"));
    EXPECT_EQ(local.rec.Read("/tmp/update_rate.log"), "101");
}

TEST(LocalUpdate, RefusedBootLoaderQuestionFailsAndReboots) {
    LocalPackage local;
    RunResult r = local.rec.Run({"update", "-local", "/mnt/pkg", "u-boot", "-loop"}, "n\r");
    EXPECT_EQ(r.status, 143);
    EXPECT_TRUE(local.rec.Rebooted());
    EXPECT_TRUE(Contains(r.out,
                         "warning: it will be a risk to update u-boot!"
                         "\r\nplease make sure the device will not be powered off or "
                         "rebooted while updating!\r\nplease confirm (y/n):n"
                         "\r\nuser quit updating u-boot.bin!\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out,
                         "Update failed. System reboot soon...\n"
                         "update: the boot loader update was not confirmed (answer y or "
                         "yes)\nupdate: details in /var/log/update.log\n"))
        << r.out;
    // Standard input is no terminal here: said in the log only.
    EXPECT_TRUE(Contains(local.rec.Read("/var/log/update.log"), "Set Attributes First Failed!"));
}

}  // namespace
