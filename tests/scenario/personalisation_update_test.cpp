// A whole update from a package that carries a customer's customisation archive: the
// package's own tool installs the customer's items beside the images, and this unit
// keeps its own identity whatever unit the manufacturing file was made on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "common/zip_fixture.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"

namespace {

using testcommon::MakeZip;
using testcommon::ZipMember;

// Key 7 positions of the neutral boot logo and of the customisation archive.
constexpr int kPosLogo = 7, kPosCustom = 10;
const std::vector<int> kAllDevices = {4, 5, 6, 10, 11};

const std::string kPackageLogo = "\x1f\x8b the package's own neutral logo";
const std::string kCustomerLogo = "\x1f\x8b the customer's logo " + std::string(700, 'L');
const std::string kResources = "PK\x03\x04 the customer's resources " + std::string(3000, 'R');
const std::string kCfgInfo = "@@\r\nOEM:acme\r\nLANGUAGE:EN\r\n$$\r\n";

// Another unit's identity, and ordinary lines that only mention the identity keys.
const std::string kOtherManuInfo =
    "MODEL:NVR-7816\n"
    "DEVICE_SERIAL_NUMBER:OTHER-DSN-0000042\n"
    "NOTE:MAC_ADDRESS and serial numbers are set at the factory\n"
    "MAC_ADDRESS:aa:bb:cc:dd:ee:ff\n"
    "BOARD_SERIAL_NUMBER:OTHER-BSN-0000042\n"
    "VENDOR:acme\n";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The manufacturing file as this unit must load it: each identity line replaced by the
// line of /proc/env that carries its key, every other line as it was.
std::string WithIdentityOf(const std::string& procEnv, const std::string& manuInfo) {
    std::istringstream env(procEnv);
    std::vector<std::string> envLines;
    for (std::string line; std::getline(env, line);) {
        envLines.push_back(line + "\n");
    }
    std::istringstream in(manuInfo);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::string replaced = line + "\n";
        for (const char* key : {"DEVICE_SERIAL_NUMBER", "MAC_ADDRESS", "BOARD_SERIAL_NUMBER"}) {
            if (line.rfind(key, 0) == 0) {
                for (const std::string& e : envLines) {
                    if (Contains(e, key)) {
                        replaced = e;
                        break;
                    }
                }
            }
        }
        out += replaced;
    }
    return out;
}

// A fresh key 7 recorder with a full package in /mnt/pkg whose customisation archive
// holds `members`.
struct CustomUpdate {
    explicit CustomUpdate(const std::vector<ZipMember>& members) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        const std::string path = rec.Dir() + "/mnt/pkg/Program.bin";
        const std::string logo = path + ".logo", custom = path + ".custom";
        testcommon::WriteFile(logo, kPackageLogo);
        testcommon::WriteFile(custom, MakeZip(members));
        package.extra = {"--image", std::to_string(kPosLogo) + "=" + logo, "--image",
                         std::to_string(kPosCustom) + "=" + custom};
        package.Make(path);
        std::remove(logo.c_str());
        std::remove(custom.c_str());
        before = FlashDigests(rec);
    }
    RunResult Update() { return rec.Run({"update", "-local", "/mnt/pkg", "all"}); }
    // The run was a successful update of every image, and the recorder rebooted.
    void ExpectUpdated(const RunResult& r) const {
        EXPECT_EQ(r.status, 143) << r.out << r.err;
        EXPECT_TRUE(rec.Rebooted());
        EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
        EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
        for (int position :
             {POS_KERNEL, POS_PROGRAM, POS_ACTIVEX, POS_SLAVE_KERNEL, POS_SLAVE_PROGRAM}) {
            EXPECT_TRUE(HoldsImage(rec, ImageDevices().at(position), package.images.at(position)));
        }
    }
    Recorder rec;
    FullPackage package;
    std::map<int, uint64_t> before;
};

TEST(PersonalisationUpdate, CustomersItemsAreInstalledAndTheUnitKeepsItsIdentity) {
    CustomUpdate run({
        {.Name = "oem/", .Mode = 040755},
        {.Name = "oem/manuinfo.txt", .Data = kOtherManuInfo, .Deflate = true},
        {.Name = "oem/cfginfo.txt", .Data = kCfgInfo},
        {.Name = "oem/bootlogo_non.gz", .Data = kCustomerLogo},
        {.Name = "oem/res.zip", .Data = kResources, .Deflate = true, .Descriptor = true},
    });
    RunResult r = run.Update();
    run.ExpectUpdated(r);
    const std::string log = run.rec.Read("/var/log/update.log");
    EXPECT_FALSE(Contains(log, "load custom failed.")) << log;

    const std::string procEnv = run.rec.Read("/proc/env");
    ASSERT_TRUE(Contains(procEnv, "MAC_ADDRESS:")) << procEnv;
    const std::string loaded = run.rec.Read("/.sim/loadtools/ManuInfo");
    EXPECT_EQ(loaded, WithIdentityOf(procEnv, kOtherManuInfo));
    EXPECT_FALSE(Contains(loaded, "OTHER-")) << loaded;
    EXPECT_FALSE(Contains(loaded, "aa:bb:cc:dd:ee:ff")) << loaded;
    EXPECT_EQ(run.rec.Read("/.sim/loadtools/CfgInfo"), kCfgInfo);

    // The package's neutral logo first, then the customer's over it; then the pack.
    const std::string calls = run.rec.Read("/.sim/calls.log");
    EXPECT_EQ(Count(calls, "flash_tool w /tmp/bootlogo_non.gz\n"), 2) << calls;
    EXPECT_EQ(Count(calls, "flash_tool w /tmp/res_compress.tar.gz\n"), 1) << calls;
    EXPECT_TRUE(Contains(calls, "loadtools /tmp/oem/manuinfoTmp.txt ManuInfo\n")) << calls;
    EXPECT_TRUE(Contains(calls, "loadtools /tmp/oem/cfginfo.txt CfgInfo\n")) << calls;
    EXPECT_EQ(run.rec.Read("/.sim/flash_tool/bootlogo_non.gz"), kCustomerLogo);
    const std::string pack = run.rec.Dir() + "/.sim/flash_tool/res_compress.tar.gz";
    RunResult listed = testcommon::RunProgram({"/bin/tar", "ztf", pack});
    EXPECT_EQ(listed.out, "res.zip\n") << listed.err;
    RunResult member = testcommon::RunProgram({"/bin/tar", "zxOf", pack, "res.zip"});
    EXPECT_EQ(member.out, kResources) << member.err;
}

TEST(PersonalisationUpdate, HostileArchiveIsRefusedWholeAndTheImagesAreStillWritten) {
    struct Case {
        const char* name;
        ZipMember bad;
    };
    const Case cases[] = {
        {"ParentDirectory", {.Name = "oem/../../escape.txt", .Data = "x"}},
        {"LinkOutOfTheTree", {.Name = "oem/res.zip", .Data = "/escape.txt", .Mode = 0120777}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomUpdate run({
            {.Name = "oem/manuinfo.txt", .Data = kOtherManuInfo},
            {.Name = "oem/cfginfo.txt", .Data = kCfgInfo},
            c.bad,
            {.Name = "oem/bootlogo_non.gz", .Data = kCustomerLogo},
        });
        RunResult r = run.Update();
        run.ExpectUpdated(r);
        const std::string log = run.rec.Read("/var/log/update.log");
        EXPECT_TRUE(Contains(log, "tar file /tmp/custom.zip failed.\n")) << log;
        EXPECT_TRUE(Contains(log, "load custom failed.\n")) << log;

        // Nothing of the archive was installed, nor left anywhere. (The language step
        // loads a configuration file of its own, from /tmp.)
        const std::string calls = run.rec.Read("/.sim/calls.log");
        EXPECT_FALSE(Contains(calls, "loadtools /tmp/oem/")) << calls;
        EXPECT_EQ(Count(calls, "flash_tool w "), 1) << calls;
        EXPECT_EQ(run.rec.Read("/.sim/flash_tool/bootlogo_non.gz"), kPackageLogo);
        for (const char* path : {"/escape.txt", "/tmp/escape.txt", "/tmp/oem/manuinfo.txt"}) {
            EXPECT_FALSE(run.rec.Exists(path)) << path;
        }
    }
}

}  // namespace
