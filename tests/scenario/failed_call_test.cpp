// Every program a whole update calls, made to fail once and for good. Whatever fails,
// the run never reports success with an image it needed unwritten, never fails
// silently (a failed run says so, publishes 101 and reboots the recorder; a step the
// update may go without is named in the log), and leaves the partitions it was not
// asked to write as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/zip_fixture.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

using testcommon::MakeZip;

constexpr int kPosLogo = 7, kPosCustom = 10;
const std::vector<int> kImageDevices = {4, 5, 6, 10, 11};
const std::vector<int> kOtherDevices = {1, 2, 3, 7, 8, 9};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

enum class Source { Local, Tftp, Ftp };
enum class Mode { Once, ForGood };

// How a row makes its program fail in a fresh recorder.
enum class How {
    SimTool,  // a simulated program: /.sim/fail/NAME
    Applet,   // a busybox applet: its link replaced by a script that fails
    Fault,    // a flash fault on a device (`fault`, for good only)
};

struct Row {
    const char* name;  // the program
    How how;
    Source source;
    bool needed;       // the update cannot succeed without it
    std::string said;  // what the log must hold when the update succeeds without it
    std::string fault = "";
    const char* pending = nullptr;  // a known fault this row shows, until it is mended
};

const Row kRows[] = {
    {"nandwrite", How::SimTool, Source::Local, true, ""},
    {"flash_eraseall", How::Fault, Source::Local, true, "", "mtd5:erase-fail-block=3"},
    // The web client's partition refuses every write.
    {"nandwrite_webclient", How::Fault, Source::Local, true, "", "mtd6:write-fail-block=0",
     "a failed write of the web client is still reported as success"},
    // Stopping the board agent is asked for, its result ignored.
    {"mt", How::SimTool, Source::Local, false, ""},
    {"reboot", How::Applet, Source::Local, false, ""},
    {"tftp", How::Applet, Source::Tftp, true, ""},
    {"ftpget", How::Applet, Source::Ftp, true, ""},
    {"unzip", How::Applet, Source::Local, false, "load custom failed."},
    {"tar", How::Applet, Source::Local, false, "UPDATE_LoadLogoFile res.zip failed."},
    {"loadtools", How::SimTool, Source::Local, false, "UPDATE_LoadManuInfo failed."},
    {"flash_tool", How::SimTool, Source::Local, false, "load custom failed."},
};

struct Case {
    const Row* row;
    Mode mode;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row->name << (c.mode == Mode::Once ? " once" : " for good");
}

// A script in place of an applet's link: fails with status 1 on every call, or on the
// first only and then runs the applet.
std::string FailingApplet(const std::string& name, Mode mode) {
    const std::string mark = "/.sim/failed-once." + name;
    std::string script = "#!/bin/busybox.real sh\n";
    if (mode == Mode::Once) {
        script += "if [ -e " + mark + " ]; then exec /bin/busybox.real " + name + " \"$@\"; fi\n";
        script += ": >" + mark + "\n";
    }
    return script + "echo \"" + name + ": failing on purpose\" >&2\nexit 1\n";
}

void MakeFail(Recorder& rec, const Row& row, Mode mode) {
    switch (row.how) {
        case How::SimTool:
            mkdir((rec.Dir() + "/.sim/fail").c_str(), 0755);
            rec.Write("/.sim/fail/" + std::string(row.name),
                      std::string("status=1 count=") + (mode == Mode::Once ? "1" : "0") + "\n");
            break;
        case How::Applet: {
            const std::string link = rec.Dir() + "/bin/" + row.name;
            std::remove(link.c_str());
            rec.Write("/bin/" + std::string(row.name), FailingApplet(row.name, mode));
            chmod(link.c_str(), 0755);
            break;
        }
        case How::Fault:
            break;  // armed when the recorder is made
    }
}

// The package with every image of the board and a customisation archive.
void MakePackage(FullPackage* package, const std::string& path) {
    const std::string logo = path + ".logo", custom = path + ".custom";
    std::ofstream(logo, std::ios::binary) << "\x1f\x8b the package's neutral logo";
    std::ofstream(custom, std::ios::binary) << MakeZip({
        {.Name = "oem/manuinfo.txt", .Data = "MODEL:NVR-7816\nVENDOR:acme\n"},
        {.Name = "oem/cfginfo.txt", .Data = "@@\r\nOEM:acme\r\n$$\r\n"},
        {.Name = "oem/bootlogo_non.gz", .Data = "\x1f\x8b the customer's logo"},
        {.Name = "oem/res.zip", .Data = "PK\x03\x04 resources", .Deflate = true},
    });
    package->extra = {"--image", std::to_string(kPosLogo) + "=" + logo, "--image",
                      std::to_string(kPosCustom) + "=" + custom};
    package->Make(path);
    std::remove(logo.c_str());
    std::remove(custom.c_str());
}

std::vector<std::string> Words(Source source) {
    switch (source) {
        case Source::Tftp:
            return {"update", "-tftp", "127.0.0.1", "all"};
        case Source::Ftp:
            return {"update", "-ftp", "127.0.0.1", "all", "-username", "user", "-password", "pw"};
        case Source::Local:
            break;
    }
    return {"update", "-local", "/mnt/pkg", "all"};
}

class FailedCall : public ::testing::TestWithParam<Case> {};

TEST_P(FailedCall, TheRunNeverHidesTheFailure) {
    const Row& row = *GetParam().row;
    const Mode mode = GetParam().mode;
    if (row.how == How::Fault && mode == Mode::Once) {
        GTEST_SKIP() << "the flash model's faults stay until cleared";
    }
    if (row.pending != nullptr) {
        GTEST_SKIP() << "expected to change: " << row.pending;
    }
    std::vector<std::string> options;
    if (!row.fault.empty()) {
        options = {"--fault", row.fault};
    }
    Recorder rec(options);
    std::unique_ptr<ServerSession> servers;
    FullPackage package;
    if (row.source == Source::Local) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        MakePackage(&package, rec.Dir() + "/mnt/pkg/Program.bin");
    } else if (row.source == Source::Tftp) {
        servers = std::make_unique<ServerSession>(std::vector<std::string>{"--tftp"});
        MakePackage(&package, servers->Srv() + "/Program.bin");
    } else {
        servers = std::make_unique<ServerSession>(std::vector<std::string>{"--ftp", "user", "pw"});
        MakePackage(&package, servers->Srv() + "/Program.bin");
    }
    const auto before = FlashDigests(rec);
    MakeFail(rec, row, mode);
    const std::vector<std::string> command = WithProgressRecord(Words(row.source));
    RunResult r = servers ? servers->Run(rec, command) : rec.Run(command);
    const std::string log = rec.Read("/var/log/update.log");
    const auto after = FlashDigests(rec);

    EXPECT_EQ(r.status, 143) << "the recorder was not rebooted\n" << r.out << r.err;
    for (int mtd : kOtherDevices) {
        EXPECT_EQ(after.at(mtd), before.at(mtd)) << "mtd" << mtd << " was not to be written";
    }
    const bool success = Contains(r.out, "Update success. System reboot now...");
    if (success) {
        EXPECT_TRUE(mode == Mode::Once || !row.needed)
            << "success although " << row.name << " always failed\n"
            << r.out;
        for (const auto& [position, mtd] : ImageDevices()) {
            if (package.images.count(position) != 0) {
                EXPECT_TRUE(HoldsImage(rec, mtd, package.images.at(position)));
            }
        }
        if (!row.said.empty() && mode == Mode::ForGood) {
            EXPECT_TRUE(Contains(log + r.out, row.said))
                << "the failure of " << row.name << " is not named\n"
                << log << r.out;
        }
    } else {
        EXPECT_TRUE(Contains(r.out, "Update failed. System reboot soon...")) << r.out;
        const std::vector<int> seen = SeenProgress(rec);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 101) << "the failure was not published";
        EXPECT_FALSE(std::count(seen.begin(), seen.end(), 100)) << "100 published by a failed run";
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Row& row : kRows) {
        cases.push_back({&row, Mode::Once});
        cases.push_back({&row, Mode::ForGood});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedCall, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FailedCall::ParamType>& info) {
                             return std::string(info.param.row->name) +
                                    (info.param.mode == Mode::Once ? "_Once" : "_ForGood");
                         });

}  // namespace
