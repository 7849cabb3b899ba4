// Root's fixed names in /tmp stay root's: whatever another account (or an earlier run
// of root's) left under them is never written through, kept or run by a whole update.
// The recorder's /tmp is open to all (mode 1777) and it has an unprivileged account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/zip_fixture.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

using testcommon::MakeZip;

constexpr int kPosLogo = 7, kPosCustom = 10;
const std::vector<int> kAllDevices = {4, 5, 6, 10, 11};
const std::string kVictim = "the victim's own bytes\n";
const std::string kUrl = "http://127.0.0.1/Program.bin";

// Every name the update makes in /tmp on this route: cloud download, relocation,
// handover to the package's tool, language settings, logo and customisation archive.
const char* const kNames[] = {
    "Program.bin",     "Program.bin.source",  "download_stat.log",
    "update_rate.log", "memupdate",           "busybox",
    "lnAll.bin",       "cfginfo.txt",         "custom.zip",
    "bootlogo_non.gz", "res_compress.tar.gz", "oem",
};

enum class Planted { AccountsLink, RootsLink, AccountsFile };

struct PlantCase {
    const char* name;
    Planted kind;
};

// The shell line that plants `kind` under every name. Links point at /root/victim (the
// directory /tmp/oem at /root/victim.d); the account's files are a program of mode 777
// that marks /tmp/planted-ran when anyone runs it.
std::string PlantLine(Planted kind) {
    std::string line = "set -e; ";
    for (const char* n : kNames) {
        const std::string path = std::string("/tmp/") + n;
        const bool dir = std::string(n) == "oem";
        const std::string target = dir ? "/root/victim.d" : "/root/victim";
        switch (kind) {
            case Planted::AccountsLink:
                line += "runas 1000 ln -s " + target + " " + path + "; ";
                break;
            case Planted::RootsLink:
                line += "ln -s " + target + " " + path + "; ";
                break;
            case Planted::AccountsFile:
                line += dir ? "runas 1000 sh -c 'mkdir -m 777 " + path +
                                  " && cp /root/planted.sh " + path +
                                  "/manuinfo.txt && chmod 777 " + path + "/manuinfo.txt'; "
                            : "runas 1000 sh -c 'cp /root/planted.sh " + path + " && chmod 777 " +
                                  path + "'; ";
                break;
        }
    }
    return line;
}

class PlantedNames : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedNames, AreNeverFollowedKeptOrRun) {
    Recorder rec({"--account", "op:1000"});
    ServerSession servers({"--http"});
    FullPackage package;
    const std::string base = servers.Srv() + "/Program.bin";
    std::ofstream(base + ".logo", std::ios::binary) << "\x1f\x8b the package's logo";
    std::ofstream(base + ".custom", std::ios::binary) << MakeZip({
        {.Name = "oem/", .Mode = 040755},
        {.Name = "oem/manuinfo.txt", .Data = "MODEL:NVR\n"},
        {.Name = "oem/cfginfo.txt", .Data = "@@\r\nOEM:acme\r\n$$\r\n"},
        {.Name = "oem/bootlogo_non.gz", .Data = "\x1f\x8b the customer's logo"},
        {.Name = "oem/res.zip", .Data = "PK\x03\x04 resources"},
    });
    package.extra = {"--image", std::to_string(kPosLogo) + "=" + base + ".logo", "--image",
                     std::to_string(kPosCustom) + "=" + base + ".custom"};
    package.Make(base);
    rec.Write("/root/victim", kVictim);
    ASSERT_EQ(rec.Shell("mkdir /root/victim.d && echo keep >/root/victim.d/keep").status, 0);
    rec.Write("/root/planted.sh", "#!/bin/sh\necho \"$0\" >>/tmp/planted-ran\n");
    RunResult plant = rec.Shell(PlantLine(GetParam().kind));
    ASSERT_EQ(plant.status, 0) << plant.err;
    const auto before = FlashDigests(rec);

    RunResult r = servers.Run(rec, {"update", "-mycloud", kUrl, "all"});

    // The whole update ran, so every name above was made on the way.
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(r.out.find("update all success!\n") != std::string::npos) << r.out;
    EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
    EXPECT_EQ(rec.Read("/.sim/flash_tool/res_compress.tar.gz").empty(), false);
    // Nothing was written through a link, nothing of the account's was run.
    EXPECT_EQ(rec.Read("/root/victim"), kVictim);
    EXPECT_EQ(rec.Shell("ls -A /root/victim.d; cat /root/victim.d/keep").out, "keep\nkeep\n");
    EXPECT_FALSE(rec.Exists("/tmp/planted-ran")) << rec.Read("/tmp/planted-ran");
    // What lies under each name now is root's own, never the planted entry.
    for (const char* n : kNames) {
        struct stat st;
        const std::string path = rec.Dir() + "/tmp/" + n;
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        EXPECT_FALSE(S_ISLNK(st.st_mode)) << n;
        EXPECT_EQ(st.st_uid, getuid()) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedNames,
                         ::testing::Values(PlantCase{"AccountsLink", Planted::AccountsLink},
                                           PlantCase{"RootsLink", Planted::RootsLink},
                                           PlantCase{"AccountsFile", Planted::AccountsFile}),
                         [](const ::testing::TestParamInfo<PlantCase>& info) {
                             return std::string(info.param.name);
                         });

// The single-image update's failure line runs /tmp/reboot as root before rebooting.
TEST(PlantedNames, AnotherAccountsRebootHelperIsNeverRun) {
    Recorder rec({"--account", "op:1000"});
    ServerSession servers({"--tftp"});  // serves nothing: the fetch fails
    rec.Write("/root/planted.sh", "#!/bin/sh\necho \"$0\" >>/tmp/planted-ran\n");
    ASSERT_EQ(rec.Shell("runas 1000 sh -c 'cp /root/planted.sh /tmp/reboot && chmod 777 "
                        "/tmp/reboot && cp /root/planted.sh /tmp/uImage && chmod 777 /tmp/uImage'")
                  .status,
              0);
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", "uImage", "-debug"});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(r.out.find("load or update failed!\n") != std::string::npos) << r.out;
    EXPECT_FALSE(rec.Exists("/tmp/planted-ran")) << rec.Read("/tmp/planted-ran");
    for (const char* n : {"/tmp/reboot", "/tmp/uImage"}) {
        struct stat st;
        if (lstat((rec.Dir() + n).c_str(), &st) == 0) {
            EXPECT_EQ(st.st_uid, getuid()) << n;
        }
    }
}

}  // namespace
