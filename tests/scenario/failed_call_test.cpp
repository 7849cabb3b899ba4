// Every program a whole update calls, made to fail once and for good, and /tmp too
// small for each file the update writes there. Whatever fails, the run never reports
// success with an image it needed unwritten, never fails silently (a failed run says
// so, publishes 101 and reboots the recorder; a step the update may go without is named
// in the log), and leaves the partitions it was not asked to write as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/test_files.h"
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
    {"nandwrite_webclient", How::Fault, Source::Local, true, "", "mtd6:write-fail-block=0"},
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

// ---------------------------------------------------------------------------------
// /tmp too small: each row gives the recorder a /tmp that holds everything the update
// writes there before one file, and half of that file, so exactly that write runs out
// of room.

constexpr size_t kPage = 4096;
// Room for the small files beside the large ones (the progress file and its fresh
// copy, the language settings, the logo, the download record), far below half of any
// file a row aims at.
constexpr size_t kSmallFiles = 16 * kPage;
// The customer's resource pack: random bytes, so neither zip nor gzip shrinks it.
constexpr size_t kResPackSize = 1 << 20;

size_t Pages(size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

// What the update writes under /tmp, in bytes.
struct TmpFiles {
    size_t tool;     // the recorder's own tool, copied to /tmp/memupdate
    size_t packed;   // the package's tool, unpacked to /tmp/busybox
    size_t package;  // /tmp/Program.bin
    size_t custom;   // /tmp/custom.zip
    size_t oem;      // what unzip makes of it in /tmp/oem
    size_t image;    // a single image of -debug, /tmp/uImage
};

enum class TmpSource { Local, Disk, Tftp, Http, DebugTftp };

struct TmpRow {
    const char* stage;
    TmpSource source;
    size_t (*room)(const TmpFiles&);  // what /tmp holds
    bool mayGoOn;                     // the update may succeed without this file
    bool publishes;    // a failure can be published (101): the progress file exists by then
    std::string said;  // the console or the log names the failure
    const char* console = "Update failed. System reboot soon...";  // a failed run's line
    const char* neverCalled = nullptr;  // a call of the simulated programs the run never makes
};

// The second stage runs from /tmp/busybox beside the first stage's /tmp/memupdate.
size_t SecondStage(const TmpFiles& f) {
    return Pages(f.tool) + Pages(f.packed) + kSmallFiles;
}

const TmpRow kTmpRows[] = {
    // Before the log is open: the console alone can say it.
    {"relocated_copy", TmpSource::Local, [](const TmpFiles& f) { return f.tool / 2; }, false, false,
     "", "failed to exec cmd cp -f '/usr/bin/update' /tmp/memupdate"},
    // No room at all after the relocated copy: not even the first progress value.
    {"progress_file", TmpSource::Local, [](const TmpFiles& f) { return Pages(f.tool); }, false,
     false, "failed to write /tmp/update_rate.log"},
    {"package_download_tftp", TmpSource::Tftp,
     [](const TmpFiles& f) { return Pages(f.tool) + kSmallFiles + f.package / 2; }, false, true,
     "load bin file failed!"},
    {"package_download_http", TmpSource::Http,
     [](const TmpFiles& f) { return Pages(f.tool) + kSmallFiles + f.package / 2; }, false, true,
     "download version failed."},
    // A package on a disk is copied to /tmp before anything reads it; without the room the
    // run stops before any write.
    {"package_copy_from_disk", TmpSource::Disk,
     [](const TmpFiles& f) { return Pages(f.tool) + kSmallFiles + f.package / 2; }, false, true,
     "package refused before any write: /tmp has "},
    {"package_tool", TmpSource::Local,
     [](const TmpFiles& f) { return Pages(f.tool) + kSmallFiles + f.packed / 2; }, false, true,
     "unpack update to /tmp/busybox failed."},
    {"customisation_archive", TmpSource::Local,
     [](const TmpFiles& f) { return SecondStage(f) + f.custom / 2; }, false, true,
     "update unpack custom file failed."},
    {"customisation_unzip", TmpSource::Local,
     [](const TmpFiles& f) { return SecondStage(f) + Pages(f.custom) + f.oem / 2; }, true, true,
     "tar file /tmp/custom.zip failed."},
    {"resource_pack_tar", TmpSource::Local,
     [](const TmpFiles& f) {
         return SecondStage(f) + Pages(f.custom) + Pages(f.oem) + kResPackSize / 2;
     },
     // A cut-short wrap is never installed as the resource pack.
     true, true, "tar zcvf /tmp/res_compress.tar.gz 'res.zip' failed.",
     "Update failed. System reboot soon...", "flash_tool w /tmp/res_compress.tar.gz"},
    {"single_image_debug", TmpSource::DebugTftp,
     [](const TmpFiles& f) { return Pages(f.tool) + kSmallFiles + f.image / 2; }, false, false,
     "load image file failed!", "load or update failed!"},
};

void PrintTo(const TmpRow& row, std::ostream* os) {
    *os << row.stage;
}

// The package of the table above, its customisation archive holding a large resource
// pack.
TmpFiles MakeTmpPackage(FullPackage* package, const std::string& path) {
    std::string res(kResPackSize, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(res.data(), res.size());
    const std::vector<testcommon::ZipMember> members = {
        {.Name = "oem/manuinfo.txt", .Data = "MODEL:NVR-7816\nVENDOR:acme\n"},
        {.Name = "oem/bootlogo_non.gz", .Data = "\x1f\x8b the customer's logo"},
        {.Name = "oem/res.zip", .Data = res},
    };
    const std::string logo = path + ".logo", custom = path + ".custom";
    std::ofstream(logo, std::ios::binary) << "\x1f\x8b the package's neutral logo";
    const std::string archive = MakeZip(members);
    std::ofstream(custom, std::ios::binary) << archive;
    package->extra = {"--image", std::to_string(kPosLogo) + "=" + logo, "--image",
                      std::to_string(kPosCustom) + "=" + custom};
    package->Make(path);
    std::remove(logo.c_str());
    std::remove(custom.c_str());
    size_t oem = 0;
    for (const auto& member : members) {
        oem += Pages(member.Data.size());
    }
    return {.tool = 0,  // the recorder's, filled in by the caller
            .packed = std::filesystem::file_size(package->tool),
            .package = std::filesystem::file_size(path),
            .custom = archive.size(),
            .oem = oem,
            .image = package->images.at(POS_KERNEL).size()};
}

// A directory of an ordinary disk (not a RAM file system), removed afterwards.
struct DiskDir {
    std::string path = BUILD_DIR "/tmp-full.XXXXXX";
    DiskDir() {
        if (mkdtemp(path.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
    }
    ~DiskDir() { std::filesystem::remove_all(path); }
};

std::vector<std::string> TmpWords(TmpSource source) {
    switch (source) {
        case TmpSource::Local:
            return {"update", "-local", "/mnt/pkg", "all"};
        case TmpSource::Disk:
            return {"update", "-local", "/mnt/usb", "all"};
        case TmpSource::Tftp:
            return {"update", "-tftp", "127.0.0.1", "all"};
        case TmpSource::Http:
            return {"update", "-mycloud", "http://127.0.0.1/Program.bin", "all"};
        case TmpSource::DebugTftp:
            break;
    }
    return {"update", "-tftp", "127.0.0.1", "uImage", "-debug"};
}

class TmpTooSmall : public ::testing::TestWithParam<TmpRow> {};

TEST_P(TmpTooSmall, TheRunNeverHidesTheFailure) {
    const TmpRow& row = GetParam();
    Recorder rec;
    std::unique_ptr<ServerSession> servers;
    std::unique_ptr<DiskDir> disk;
    FullPackage package;
    std::string where;
    if (row.source == TmpSource::Local) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        where = rec.Dir() + "/mnt/pkg";
    } else if (row.source == TmpSource::Disk) {
        disk = std::make_unique<DiskDir>();
        where = disk->path;
    } else {
        servers = std::make_unique<ServerSession>(
            std::vector<std::string>{row.source == TmpSource::Http ? "--http" : "--tftp"});
        where = servers->Srv();
    }
    TmpFiles files = MakeTmpPackage(&package, where + "/Program.bin");
    files.tool = std::filesystem::file_size(rec.Dir() + "/usr/bin/update");
    if (row.source == TmpSource::DebugTftp) {
        std::ofstream(where + "/uImage", std::ios::binary) << package.images.at(POS_KERNEL);
    }
    const size_t room = row.room(files);
    std::vector<std::string> options = {"--tmp-size", std::to_string(room)};
    if (disk) {
        options.insert(options.end(), {"--ro-bind", disk->path, "/mnt/usb"});
    }
    rec.SetRunOptions(options);
    const auto before = FlashDigests(rec);
    // The waits are not what this table is about: the quick suite's lengths.
    std::vector<std::string> command = {"/bin/env",
                                        "UPDATE_TEST_PAUSE=reboot=100,services=0,retry=0"};
    for (const std::string& word : WithProgressRecord(TmpWords(row.source))) {
        command.push_back(word);
    }
    RunResult r = servers ? servers->Run(rec, command) : rec.Run(command);
    const std::string log =
        rec.Exists("/var/log/update.log") ? rec.Read("/var/log/update.log") : "";
    const auto after = FlashDigests(rec);
    const std::string seen = log + r.out + r.err;
    SCOPED_TRACE(std::string("/tmp of ") + std::to_string(room) + " bytes\n" + r.out + r.err);

    EXPECT_EQ(r.status, 143) << "the recorder was not rebooted";
    EXPECT_TRUE(Contains(seen, row.said)) << "the failure is not named\n" << log;
    if (row.neverCalled != nullptr) {
        EXPECT_FALSE(Contains(rec.Read("/.sim/calls.log"), row.neverCalled));
    }
    const std::vector<int> progress = SeenProgress(rec);
    const bool success = Contains(r.out, "Update success. System reboot now...");
    if (success) {
        EXPECT_TRUE(row.mayGoOn) << "success without a file the update needed";
        for (const auto& [position, mtd] : ImageDevices()) {
            if (package.images.count(position) != 0) {
                EXPECT_TRUE(HoldsImage(rec, mtd, package.images.at(position)));
            }
        }
        for (int mtd : kOtherDevices) {
            EXPECT_EQ(after.at(mtd), before.at(mtd)) << "mtd" << mtd << " was not to be written";
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        return;
    }
    // Every row runs out of room before the first partition is written.
    EXPECT_TRUE(Changed(before, after).empty()) << "a partition changed in a failed run";
    EXPECT_FALSE(std::count(progress.begin(), progress.end(), 100))
        << "100 published by a failed run";
    EXPECT_TRUE(Contains(r.out, row.console)) << "the console does not say the update failed";
    if (row.publishes) {
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 101) << "the failure was not published";
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, TmpTooSmall, ::testing::ValuesIn(kTmpRows),
                         [](const ::testing::TestParamInfo<TmpRow>& info) {
                             return std::string(info.param.stage);
                         });

}  // namespace
