// Whole updates on the key 7 recorder, as a user and the recorder's other programs see
// them: the package's own tool (this build, packed by mkpackage) does the writes, the
// first stage waits for it, records the update and reboots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "flash/layout.h"
#include "scenario/console_text.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"
#include "scenario/status_docs.h"

namespace {

// The f_type that statfs reports for tmpfs on Linux. The disk test needs a directory that is not
// on tmpfs, or the copy it looks for would not be made.
constexpr long kTmpfsMagic = 0x01021994;
// Ascending, because it is compared as a whole with the result of Changed. The config device 3 is
// absent since a package carries no config image unless withConfig is set.
const std::vector<int> kAllDevices = {4, 5, 6, 10, 11};
const std::string kUser = "op er";
// The space and the command substitution show whether the password reaches the tool as one literal
// word: a shell that expanded it would create /tmp/pwned, which the test looks for afterwards.
const std::string kPassword = "p w$(touch /tmp/pwned)";

// A plain substring test that says nothing about order; where order matters the tests use
// ContainsInOrder or compare positions.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every value published during a full update with a handover: this stage's own (20,
// or the download's rising values), the second stage's steps and its 99 and 100, then
// 99 and 100 from this stage again.
void ExpectHandOverProgress(const std::vector<int>& seen, bool download) {
    std::string text;
    for (int v : seen) {
        text += std::to_string(v) + " ";
    }
    SCOPED_TRACE(text);
    // The first 99 splits the list. In 20 60 80 95 99 100 99 100 the tail is the last four values
    // and the steps are 60 80 95. Without a 99 the tail is empty and the comparison fails.
    const auto end = std::find(seen.begin(), seen.end(), 99);
    EXPECT_EQ(std::vector<int>(end, seen.end()), (std::vector<int>{99, 100, 99, 100}));
    // A local, tftp or ftp run starts with this stage's 20, which is checked on its own and left
    // out of the steps. With a download there is no such fixed first value, so the list is taken
    // from its start.
    const std::vector<int> steps(download ? seen.begin() : seen.begin() + 1, end);
    if (!download) {
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 20);
    }
    // The download's rate may repeat a value; the second stage's steps only rise.
    ASSERT_FALSE(steps.empty());
    // is_sorted accepts equal neighbours, which is all a download can promise; the adjacent_find
    // check further down tightens this to strictly rising for the other sources.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GE(steps.back(), 60);
    EXPECT_LE(steps.back(), 95);
    if (!download) {
        EXPECT_GE(steps.front(), 60);
        EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end());
    }
}

// `before` must have been taken before the run. The digest comparison shows that exactly the five
// image devices changed, the config device 3 and the others not; the loop then shows that each of
// the five holds its own image. A package with one of these images left out makes at() throw, so
// this is for complete packages.
void ExpectAllWritten(const Recorder& rec, const FullPackage& package,
                      const std::map<int, uint64_t>& before) {
    EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
    for (int position :
         {POS_KERNEL, POS_PROGRAM, POS_ACTIVEX, POS_SLAVE_KERNEL, POS_SLAVE_PROGRAM}) {
        EXPECT_TRUE(HoldsImage(rec, ImageDevices().at(position), package.images.at(position)));
    }
}

// One way of getting the package to the recorder. An empty `servers` selects a local directory
// inside the recorder; otherwise a server session is started and the package is placed in the
// directory it serves.
struct Source {
    const char* name;
    std::vector<std::string> servers;  // with_servers.sh options; none: no network
    std::vector<std::string> words;
    bool download = false;  // this stage's values are folded with the download's
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Source& source, std::ostream* os) {
    *os << source.name;
}

// Holds no state of its own: every case builds its recorder, package and servers inside the test
// body, so cases cannot influence each other.
class FullUpdate : public ::testing::TestWithParam<Source> {};

TEST_P(FullUpdate, PackageToolWritesEveryImageAndTheRecorderReboots) {
    const Source& source = GetParam();
    Recorder rec;
    FullPackage package;
    // Stays null for a local source, and that is what later decides how the command is run. It is
    // declared outside the branch so that the servers live until the checks are done.
    std::unique_ptr<ServerSession> servers;
    if (source.servers.empty()) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        package.Make(rec.Dir() + "/mnt/pkg/Program.bin");
    } else {
        servers = std::make_unique<ServerSession>(source.servers);
        package.Make(servers->Srv() + "/Program.bin");
    }
    // Taken after the package is in place and before the command starts, so any difference found
    // later comes from the run.
    const auto before = FlashDigests(rec);
    std::vector<std::string> command = {"update"};
    command.insert(command.end(), source.words.begin(), source.words.end());
    RunResult r = servers ? servers->Run(rec, WithProgressRecord(command))
                          : rec.Run(WithProgressRecord(command));

    // The reboot ends the command with SIGTERM, which is reported in the shell's manner as 128 +
    // 15 = 143. A run that came to its own end would show its exit status instead, as the -wait
    // test does with 0.
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(rec.Rebooted());
    EXPECT_TRUE(Contains(r.out,
                         "Launch update cmd (chmod +x /tmp/busybox;/tmp/busybox update "
                         "-local "))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    // The launched tool's output is part of the same console text, so this covers the failure
    // messages of both stages.
    EXPECT_FALSE(Contains(r.out, "failed!")) << r.out;
    // Checks the console and the log together, so the password may appear in neither, not even in
    // an echoed command line.
    EXPECT_FALSE(Contains(r.out + rec.Read("/var/log/update.log"), kPassword));
    EXPECT_FALSE(rec.Exists("/tmp/pwned"));
    ExpectAllWritten(rec, package, before);
    ExpectHandOverProgress(SeenProgress(rec), source.download);
    EXPECT_FALSE(rec.Read("/var/runtime/log/update_record.log").empty());
}

// Source leaves out `download` in three cases, so they must publish 20 first; the cloud case sets
// it and is held to the looser rule for repeated values. The last argument turns `name` into part
// of the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Sources, FullUpdate,
    ::testing::Values(
        Source{"Tftp", {"--tftp"}, {"-tftp", "127.0.0.1", "all"}},
        Source{"Ftp",
               {"--ftp", kUser, kPassword},
               {"-ftp", "127.0.0.1", "all", "-username", kUser, "-password", kPassword}},
        Source{"LocalRam", {}, {"-local", "/mnt/pkg", "all"}},
        Source{"Cloud", {"--http"}, {"-mycloud", "http://127.0.0.1/Program.bin", "all"}, true}),
    [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

// The host directory is bound read-only into the recorder at /mnt/usb, so the update sees a
// package that is neither on its RAM disk nor writable. It has to copy the package to /tmp and
// point the launched tool there.
TEST(FullUpdateLocal, PackageOnAnOrdinaryDiskIsCopiedToTmpAndLinkedThere) {
    // The process number keeps test processes that run at the same time out of each other's
    // directory.
    const std::string host = std::string(BUILD_DIR) + "/scenario-disk-" + std::to_string(getpid());
    struct statfs fs;
    std::filesystem::create_directories(host);
    // The directory must exist before statfs can answer for it. On a RAM disk, or when statfs
    // fails, the directory is removed again before the test is skipped.
    if (statfs(host.c_str(), &fs) != 0 || fs.f_type == kTmpfsMagic) {
        std::filesystem::remove_all(host);
        GTEST_SKIP() << "the build lives on a RAM disk";
    }
    FullPackage package;
    package.Make(host + "/Program.bin");
    const std::string bytes = testcommon::ReadFile(host + "/Program.bin");
    Recorder rec;
    const auto before = FlashDigests(rec);
    // The recorder script is started directly so that the bind option can be put between the
    // recorder's directory and the command, which follows after the two dashes.
    std::vector<std::string> argv = {std::string(SOURCE_DIR) + "/sim/recorder",
                                     "run",
                                     rec.Dir(),
                                     "--ro-bind",
                                     host,
                                     "/mnt/usb",
                                     "--"};
    for (const std::string& w : WithProgressRecord({"update", "-local", "/mnt/usb", "all"})) {
        argv.push_back(w);
    }
    RunResult r = testcommon::RunProgram(argv);
    std::filesystem::remove_all(host + "/Program.bin");
    EXPECT_EQ(r.status, 143) << r.out;
    // Copied before its first check: the stick is read once.
    const std::string log = rec.Read("/var/log/update.log");
    EXPECT_TRUE(Contains(log,
                         "package /mnt/usb/Program.bin is copied to /tmp/Program.bin first: it is "
                         "not on a RAM file system\n"))
        << log;
    // Comparing positions in the log proves the order: the copy is reported before the head's
    // checksum is read.
    EXPECT_LT(log.find("copied to /tmp/Program.bin"), log.find("Read head crc"));
    // The launched tool gets /tmp/, not /mnt/usb, so it works on the copy. It also gets -w
    // although the command had none, which leaves the reboot to the first stage.
    EXPECT_TRUE(Contains(r.out, "/tmp/busybox update -local '/tmp/' 'all' '-w' -loop)")) << r.out;
    EXPECT_TRUE(Contains(log, "create hard link /tmp//lnAll.bin success"));
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    ExpectAllWritten(rec, package, before);
    std::filesystem::remove_all(host);
}

// A local package on the recorder's RAM disk, and a run of the tool on it.
struct LocalRun {
    // The options go to the recorder, for example an injected flash fault. The directory is made
    // here because Make needs it to exist.
    explicit LocalRun(const std::vector<std::string>& options = {}) : rec(options) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    }
    // Call this after Make, with only the words that follow the directory. It refreshes `before`
    // and records the progress, so both Changed and SeenProgress can be used afterwards. Tests
    // that start the command some other way must fill `before` themselves if they compare flash
    // contents.
    RunResult Update(const std::vector<std::string>& words) {
        before = FlashDigests(rec);
        std::vector<std::string> command = {"update", "-local", "/mnt/pkg"};
        command.insert(command.end(), words.begin(), words.end());
        return rec.Run(WithProgressRecord(command));
    }
    Recorder rec;
    FullPackage package;
    std::map<int, uint64_t> before;
};

// Asking for both targets launches the package's tool twice, once with 'all' and once with
// 'config'. The config image is packed only because withConfig is set before Make.
TEST(FullUpdateLocal, AllAndConfigRunTwoPassesWithThePackageBackBetweenThem) {
    ServerSession servers({"--tftp"});
    Recorder rec;
    FullPackage package;
    package.withConfig = true;
    package.Make(servers.Srv() + "/Program.bin");
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", "all", "config"});
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_TRUE(Contains(r.out, "/tmp/busybox update -local '/tmp/' 'all' '-w' -loop)\n")) << r.out;
    // The second pass found the package the first pass's tool had removed.
    EXPECT_TRUE(Contains(r.out, "/tmp/busybox update -local '/tmp/' 'config' '-w' -loop)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "loading config....\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "update failed!")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
}

// With no tool to launch, the running program writes the images itself. The result on flash must
// be the same as with a handover; only the console and the progress values differ.
TEST(FullUpdateLocal, PackageWithoutToolIsWrittenDirectly) {
    LocalRun run;
    run.package.withTool = false;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.Update({"all"});
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    ExpectAllWritten(run.rec, run.package, run.before);
    std::vector<int> seen = SeenProgress(run.rec);
    // 20 is the value this stage publishes before a handover, so its absence confirms that none
    // took place.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 20), 0);
    EXPECT_EQ(seen.back(), 100);
}

// With -wait the command returns to its caller: status 0 instead of 143, and no reboot. The flash
// contents must still be complete at that point.
TEST(FullUpdateLocal, WaitLeavesTheRecorderRunningAfterTheRecord) {
    LocalRun run;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.Update({"all", "-wait"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(run.rec.Rebooted());
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "reboot now")) << r.out;
    // The process ended only after the record was written.
    EXPECT_FALSE(run.rec.Read("/var/runtime/log/update_record.log").empty());
    ExpectAllWritten(run.rec, run.package, run.before);
}

// What each fault of a package or of the flash leaves on the recorder: an absent image
// keeps its partition, an image too large for its partition stops the update before
// anything is erased, a transient NAND write error is retried from the erase, and a
// write that fails for good fails the update.
struct FaultCase {
    const char* name;
    std::vector<std::string> recorder;  // sim/recorder new options
    std::vector<std::string> package;   // mkpackage options
    std::map<int, size_t> sizes;        // image sizes instead of the kit's; 0: absent
    // Decides several checks at once: the success lines must be present or absent to match it, the
    // images are compared only when it is true, and the last progress value follows from it.
    bool success;
    const char* line;          // in the console or the log
    std::vector<int> changed;  // devices changed by the run
    // 0 stands for no such device, which works because the digests are numbered from 1.
    int failing = 0;           // a device whose failed erase may leave it changed
    const char* cause = "";    // the cause the package's own tool tells before the log
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FullUpdateFaults : public testing::TestWithParam<FaultCase> {};

// Runs one fault case from package to flash. The recorder gets its faults at construction and the
// package its options before Make, so the order of these lines matters.
TEST_P(FullUpdateFaults, LeaveOnlyWhatTheyMayChange) {
    const FaultCase& c = GetParam();
    LocalRun run(c.recorder);
    run.package.extra = c.package;
    run.package.sizes = c.sizes;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.Update({"all"});
    // A failed ordinary update reboots as well.
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_TRUE(run.rec.Rebooted());
    // The expected line may be told in either place, so both texts are searched as one.
    EXPECT_TRUE(Contains(r.out + run.rec.Read("/var/log/update.log"), c.line)) << r.out;
    // Comparing with `success` checks both directions: a failed update that still prints a success
    // line is caught as well.
    EXPECT_EQ(Contains(r.out, "Update success. System reboot now..."), c.success) << r.out;
    EXPECT_EQ(Contains(r.out, "success!"), c.success) << r.out;
    if (c.cause[0] != '\0') {
        EXPECT_TRUE(ContainsInOrder(
            r.out, std::string(c.cause) + "\nupdate: details in /var/log/update.log\n"))
            << r.out;
    }
    std::vector<int> changed = Changed(run.before, FlashDigests(run.rec));
    // An erase that fails may or may not have altered the device, so it is taken out before the
    // comparison and either outcome passes. All other devices must match the list exactly.
    std::erase(changed, c.failing);
    EXPECT_EQ(changed, c.changed);
    // Walks only the images that were packed, so a case with an absent image is not compared for
    // that device; its partition is covered by the list of changed devices instead.
    for (const auto& [position, image] : run.package.images) {
        if (c.success) {
            EXPECT_TRUE(HoldsImage(run.rec, ImageDevices().at(position), image));
        }
    }
    std::vector<int> seen = SeenProgress(run.rec);
    ASSERT_FALSE(seen.empty());
    // The final value tells a program that reads the progress file how the run ended: 100 for
    // success, 101 for failure.
    EXPECT_EQ(seen.back(), c.success ? 100 : 101);
}

// Returns a size 0x20000 (131072) bytes above the partition's. For the kernel that is 8388608 +
// 131072 = 8519680, the number in the expected refusal line. The key 7 table must exist, since the
// lookup's result is used directly.
size_t TooLarge(int part) {
    return static_cast<size_t>(UPDATE_FindPartTable(7)->Table[part].PartSize) + 0x20000;
}

// For the case whose write error is overcome by the retry: all five devices must have changed,
// just as in a run without a fault.
const std::vector<int> kAllWritten = {4, 5, 6, 10, 11};

// The expected devices follow the write order 4, 5, 6, 10, 11. When the erase of mtd4 fails,
// nothing else may have changed; when that of mtd6 fails, 4 and 5 are already written and 10 and
// 11 are still untouched. The oversize cases need --allow-oversize so that the package gets built
// at all, and expect no changed device because the sizes are checked before the first write. Cases
// that leave out the last two fields have no failing device and check no cause line.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullUpdateFaults,
    testing::Values(FaultCase{"BadChecksum",
                              {},
                              {"--announce-crc", "12345"},
                              {},
                              false,
                              "update check crc failed.",
                              {}},
                    FaultCase{"KernelWriteFails",
                              {"--fault", "mtd4:erase-fail-block=0"},
                              {},
                              {},
                              false,
                              "update uImage failed.",
                              {},
                              4,
                              "update: writing the partition /dev/mtd4 failed"},
                    FaultCase{"WebClientWriteFails",
                              {"--fault", "mtd6:erase-fail-block=0"},
                              {},
                              {},
                              false,
                              "update activex failed.",
                              {4, 5},
                              6,
                              "update: writing the partition /dev/mtd6 failed"},
                    FaultCase{"ProgramWriteErrorOnce",
                              {"--fault", "mtd5:write-fail-once-after=250000"},
                              {},
                              {},
                              true,
                              "NAND flash write failed[0].",
                              kAllWritten},
                    FaultCase{"NoKernel",
                              {},
                              {},
                              {{POS_KERNEL, 0}},
                              true,
                              "the package has no uImage image: partition /dev/mtd4 kept",
                              {5, 6, 10, 11}},
                    FaultCase{"NoProgram",
                              {},
                              {},
                              {{POS_PROGRAM, 0}},
                              true,
                              "the package has no program image: partition /dev/mtd5 kept",
                              {4, 6, 10, 11}},
                    FaultCase{"NoWebClient",
                              {},
                              {},
                              {{POS_ACTIVEX, 0}},
                              true,
                              "the package has no web client image: partition /dev/mtd6 kept",
                              {4, 5, 10, 11}},
                    FaultCase{"NoSlaveKernel",
                              {},
                              {},
                              {{POS_SLAVE_KERNEL, 0}},
                              true,
                              "the package has no slave uImage image: partition /dev/mtd10 kept",
                              {4, 5, 6, 11}},
                    FaultCase{"NoSlaveProgram",
                              {},
                              {},
                              {{POS_SLAVE_PROGRAM, 0}},
                              true,
                              "the package has no slave program image: partition /dev/mtd11 kept",
                              {4, 5, 6, 10}},
                    FaultCase{
                        "KernelTooLarge",
                        {},
                        {"--allow-oversize"},
                        {{POS_KERNEL, TooLarge(PART_KERNEL)}},
                        false,
                        "package refused before any write: uImage image of 8519680 bytes at flash "
                        "offset 0 does not fit partition kernel of 8388608 bytes",
                        {}},
                    FaultCase{"ProgramTooLarge",
                              {},
                              {"--allow-oversize"},
                              {{POS_PROGRAM, TooLarge(PART_PROGRAM)}},
                              false,
                              "package refused before any write: program image of",
                              {}},
                    FaultCase{"WebClientTooLarge",
                              {},
                              {"--allow-oversize"},
                              {{POS_ACTIVEX, TooLarge(PART_ACTIVEX)}},
                              false,
                              "package refused before any write: web client image of",
                              {}},
                    FaultCase{"SlaveKernelTooLarge",
                              {},
                              {"--allow-oversize"},
                              {{POS_SLAVE_KERNEL, TooLarge(PART_KERNEL_SLAVE)}},
                              false,
                              "package refused before any write: slave uImage image of",
                              {}},
                    FaultCase{"SlaveProgramTooLarge",
                              {},
                              {"--allow-oversize"},
                              {{POS_SLAVE_PROGRAM, TooLarge(PART_PROGRAM_SLAVE)}},
                              false,
                              "package refused before any write: slave program image of",
                              {}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Uses -force to show that it does not get past a wrong checksum. Neither the package's tool is
// unpacked to /tmp/busybox nor is nandwrite called, so nothing taken from the package has run or
// been written.
TEST(FullUpdateLocal, BadChecksumStartsNothingFromThePackage) {
    LocalRun run;
    run.package.extra = {"--announce-crc", "1"};
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.Update({"all", "-force"});
    EXPECT_TRUE(Contains(r.out, "update check crc failed.\n")) << r.out;
    EXPECT_FALSE(run.rec.Exists("/tmp/busybox"));
    EXPECT_FALSE(Contains(run.rec.Read("/.sim/calls.log"), "nandwrite"));
    EXPECT_TRUE(Changed(run.before, FlashDigests(run.rec)).empty());
}

// The second case also shows how the command line is rebuilt for the tool: -force -wait all -zz
// becomes 'all' '-f' '-w' '-zz', with the target first, known options in their short form and the
// unknown word last.
TEST(FullUpdateLocal, UnknownWordIsHandedToThePackageTool) {
    struct Case {
        std::vector<std::string> words;
        bool withTool;
        const char* launch;  // the launch line, or nullptr for none
    };
    const Case cases[] = {
        {{"all", "-zz"}, true, "/tmp/busybox update -local '/mnt/pkg/' 'all' '-zz' -loop)"},
        {{"-force", "-wait", "all", "-zz"},
         true,
         "/tmp/busybox update -local '/mnt/pkg/' 'all' '-f' '-w' '-zz' -loop)"},
        // Without a tool of its own the package cannot take the word.
        {{"all", "-zz"}, false, nullptr},
    };
    for (const Case& c : cases) {
        LocalRun run;
        run.package.withTool = c.withTool;
        run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
        // The command is run here without the progress record, so Update is not used and the
        // digests have to be taken by hand.
        run.before = FlashDigests(run.rec);
        std::vector<std::string> command = {"update", "-local", "/mnt/pkg"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        RunResult r = run.rec.Run(command);
        if (c.launch != nullptr) {
            EXPECT_TRUE(Contains(
                r.out, std::string("Launch update cmd (chmod +x /tmp/busybox;") + c.launch))
                << r.out;
            // The package's tool of this build does not know the word either: it says so.
            EXPECT_TRUE(Contains(r.out, "RelocateUpdate failed.\n")) << r.out;
            EXPECT_NE(r.status, 0);
        } else {
            // Without a tool the refusal is this program's own, so its exact status is checked;
            // after a launch the test asks only for a status other than 0.
            EXPECT_EQ(r.status, 255) << r.out;
            EXPECT_TRUE(Contains(r.out, "RelocateUpdate failed.\n")) << r.out;
            EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
        }
        EXPECT_FALSE(run.rec.Rebooted());
        // Holds for all three cases: a word that nobody understands leaves the flash as it was,
        // even when -force is given.
        EXPECT_TRUE(Changed(run.before, FlashDigests(run.rec)).empty());
    }
}

// Returns the last line that has text, without its newline; trailing newlines are skipped, and a
// text of nothing but newlines gives an empty string.
std::string LastLine(const std::string& out) {
    const size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const size_t start = out.rfind('\n', end);
    // For "a\nb\n" `end` is 2 and `start` is 1, which gives "b". When there is only one line,
    // `start` is npos and start + 1 wraps to 0, so the length is still end + 1.
    return out.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

// In every case the log must name the words the tool did not know, in the order given and each in
// quotes. The console repeats them as its last line only if the package's tool never took them
// over, because the launch then was not the end of the matter for this program.
TEST(FullUpdateLocal, TypoIsNamedInTheLogAndOnTheConsole) {
    const struct {
        const char* what;
        std::vector<std::string> command;
        bool withTool;
        std::string named;    // the words as the messages quote them
        const char* failure;  // the fixed console text of the failure, kept
        // Compared for equality, so false requires that the last console line is something else.
        bool consoleNames;    // the console's last line names the words
    } cases[] = {
        {"no tool in the package",
         {"update", "-local", "/mnt/pkg", "al"},
         false,
         "\"al\"",
         "RelocateUpdate failed.\n",
         true},
        {"no package",
         {"update", "-local", "/mnt/none", "-wiat", "all"},
         true,
         "\"-wiat\"",
         "update failed! please try again!\n",
         true},
        {"bad address",
         {"update", "-tftp", "1.2.3", "al", "-wiat"},
         true,
         "\"al\" \"-wiat\"",
         "invalid remote address: 1.2.3\n",
         true},
        // The package's tool took the words; what it made of them is its own say.
        {"the package's tool took it",
         {"update", "-local", "/mnt/pkg", "all", "-zz"},
         true,
         "\"-zz\"",
         "Launch update cmd (",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalRun run;
        run.package.withTool = c.withTool;
        run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
        // The package is always made in /mnt/pkg, but two of the commands never get to it: one
        // names a directory without a package, the other an address that is refused first.
        RunResult r = run.rec.Run(c.command);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_FALSE(run.rec.Rebooted());
        const std::string log = run.rec.Read("/var/log/update.log");
        EXPECT_TRUE(
            Contains(log, "not understood, handed to the package's update tool: " + c.named + "\n"))
            << log;
        EXPECT_TRUE(Contains(r.out, c.failure)) << r.out;
        EXPECT_EQ(LastLine(r.out) == "update: not understood: " + c.named, c.consoleNames) << r.out;
    }
}

// The package's tool that took the whole command line ran the update; its end is the
// run's end for a program reading the status file.
TEST(FullUpdateLocal, PackageToolThatTookTheWordsEndsTheStatusAsItsOwn) {
    LocalRun run;
    const std::string tool = run.rec.Dir() + "/mnt/tool.sh";
    // The script publishes 100 as a real tool would, by writing a new file and renaming it over
    // the progress file, then exits with 0. It prints nothing and writes no flash, so the final
    // status can only reflect how the tool ended.
    testcommon::WriteFile(
        tool, "#!/bin/sh\nprintf 100 >/tmp/r.new && mv /tmp/r.new /tmp/update_rate.log\n");
    // A path on the host, because mkpackage reads the file there; it must be set before Make packs
    // it.
    run.package.tool = tool;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.Update({"all", "-zz", "-w"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const StatusDoc last = LastStatus(run.rec);
    EXPECT_EQ(last.State, "done");
    EXPECT_EQ(last.Progress, 100);
}

// The checksum is verified before an unknown word can lead to a launch, so a damaged package never
// gets to run its tool. The status 252 also differs from the 255 given when a sound package has no
// tool.
TEST(FullUpdateLocal, UnknownWordWithABadChecksumRunsNoPackageTool) {
    LocalRun run;
    run.package.extra = {"--announce-crc", "1"};
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    RunResult r = run.rec.Run({"update", "-local", "/mnt/pkg", "all", "-zz"});
    EXPECT_EQ(r.status, 252) << r.out;
    EXPECT_TRUE(Contains(r.out, "update check crc failed.\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
    EXPECT_FALSE(run.rec.Exists("/tmp/busybox"));
    // This run is not recorded, so the progress file is read directly; it still holds the last
    // value, the 101 of a failed update.
    EXPECT_EQ(run.rec.Read("/tmp/update_rate.log"), "101");
}

TEST(FullUpdateLocal, SecondInstanceIsRefusedWhileAnUpdateRuns) {
    LocalRun run;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    run.before = FlashDigests(run.rec);
    // The first update runs in the background with -wait, so the recorder stays up and `wait` can
    // collect its status. The loop looks for the kernel step in the log up to 200 times, 0.05 s
    // apart, about 10 s in all, before the second update is started.
    RunResult r = run.rec.Shell(
        "update -local /mnt/pkg all -wait >/tmp/first.out 2>&1 & first=$!; "
        // Once the package's tool writes: its own instance check is behind it.
        "for i in $(seq 200); do grep -q 'update uImage' /var/log/update.log 2>/dev/null && "
        "break; sleep 0.05; done; "
        "update -local /mnt/pkg all; echo second=$?; wait $first; echo first=$?");
    // The refusal must come directly before the second command's status, so the message belongs to
    // that command; the first one writes to its own file.
    EXPECT_TRUE(Contains(r.out, "Update is running, please wait.\nsecond=255\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "first=0\n")) << r.out;
    EXPECT_TRUE(Contains(run.rec.Read("/tmp/first.out"), "update all success!")) << r.out;
    // The refused command must not have disturbed the running one: all five images are complete.
    ExpectAllWritten(run.rec, run.package, run.before);
}

TEST(FullUpdateLocal, RelaunchedToolLongerThanTheStallLimitIsNotCutOff) {
    LocalRun run;
    run.package.Make(run.rec.Dir() + "/mnt/pkg/Program.bin");
    // The first stage's one-second polls last a millisecond: its stall limit of 601
    // polls (0.6 s) passes well within the second stage's run, which its own one-second
    // polls keep above a second.
    run.before = FlashDigests(run.rec);
    RunResult r =
        run.rec.Run({"/bin/env", "UPDATE_TEST_PAUSE=exe=/tmp/memupdate,watch=1,reboot=0,services=0",
                     "update", "-local", "/mnt/pkg", "all"});
    // Status 143 together with the complete images shows that the first stage waited for the tool
    // to finish and only then rebooted.
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_FALSE(Contains(r.out, "err:-5!")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    ExpectAllWritten(run.rec, run.package, run.before);
}

}  // namespace
