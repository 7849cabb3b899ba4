// "-debug": one component image fetched by tftp or ftp from servers in a private
// network namespace (or read from a local directory) and written to its partition.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_files.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

// Writes a single component image with `update ... -debug` and checks that it lands on its own
// partition and nowhere else. Serve places the image in the servers' directory, the run fetches
// it, Dump reads the partition back and Touched reports which flash devices were erased or
// written. The recorder's call log and the tool's log show which commands were used. Parameterized
// tests cover the components and the failures; the others cover ftp, the erase-only config word
// and a local directory. Each test makes its own recorder, so flash counters and logs are not
// shared between tests.
const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";
// The space makes correct quoting necessary for the login to work.
constexpr const char* kFtpPassword = "se cret";

// A file the servers serve (they run as nobody: everything readable by everyone).
void Serve(const ServerSession& servers, const std::string& name, const std::string& content) {
    // `name` must be relative, since an absolute path would replace Srv() in this join.
    std::filesystem::path path = std::filesystem::path(servers.Srv()) / name;
    std::filesystem::create_directories(path.parent_path());
    // Only the direct parent is opened up. For "img/uImage" that is img; with two new levels, the
    // upper one would keep the mode the umask gave it.
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755));
    testcommon::WriteFile(path, content);
    std::filesystem::permissions(path, std::filesystem::perms(0644));
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Only the output is returned, so a failed dump shows up as a content mismatch in the caller.
std::string Dump(Recorder& rec, const std::string& device, size_t length) {
    return testcommon::RunProgram(
               {kRecorder, "dump", rec.Dir(), device, "0", std::to_string(length)})
        .out;
}

// Devices whose flash was erased or written during the run.
std::vector<std::string> Touched(Recorder& rec) {
    std::vector<std::string> touched;
    // Covers /dev/mtd0 to /dev/mtd11 in numeric order, so callers can compare the result with a
    // literal list.
    for (int i = 0; i < 12; ++i) {
        std::string dev = "/dev/mtd" + std::to_string(i);
        std::string stat = testcommon::RunProgram(
                               {std::string(BUILD_DIR) + "/sim-tools/flashstat", rec.Dir() + dev})
                               .out;
        // A device counts as untouched only if both zero counters are printed. When flashstat
        // gives no output, the device is reported as touched and the test fails.
        if (!Contains(stat, "erase_calls=0\n") || !Contains(stat, "write_calls=0\n")) {
            touched.push_back(dev);
        }
    }
    return touched;
}

struct Component {
    const char* word;        // the FILE word of the command line
    // Can differ from the command word: `program` fetches program.img. The same name is used for
    // the copy under /tmp.
    const char* serverName;  // what the tool fetches
    const char* device;
    const char* writeFlag;  // nandwrite's -p or -o
};

class SingleImage : public testing::TestWithParam<Component> {};

TEST_P(SingleImage, FetchesByTftpAndWritesThePartition) {
    const Component& c = GetParam();
    Recorder rec;
    ServerSession servers({"--tftp"});
    // The size returns below as "-l 6000" in the expected nandwrite call.
    std::string image = testcommon::Pattern(6000, 7);
    Serve(servers, c.serverName, image);
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", c.word, "-debug", "-w"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Dump(rec, c.device, image.size()), image);
    EXPECT_EQ(Touched(rec), std::vector<std::string>{c.device});
    // The whole log is compared, so an additional or reordered call fails as well. For uImage the
    // second line reads "nandwrite -p /dev/mtd4 -g 0 -l 6000 -m /tmp/uImage".
    std::string calls = rec.Read("/.sim/calls.log");
    EXPECT_EQ(calls, std::string("mt boardagent set smart stop\nnandwrite ") + c.writeFlag + " " +
                         c.device + " -g 0 -l 6000 -m /tmp/" + c.serverName + "\n");
    std::string log = rec.Read("/var/log/update.log");
    EXPECT_TRUE(Contains(log, std::string("]loading cmd: tftp -g -r '") + c.serverName +
                                  "' -l '/tmp/" + c.serverName + "' '127.0.0.1' -b 8192\n"))
        << log;
    EXPECT_TRUE(Contains(log, "]Write flash over.\n")) << log;
    EXPECT_FALSE(rec.Rebooted());
}

INSTANTIATE_TEST_SUITE_P(
    Components, SingleImage,
    testing::Values(Component{"uImage", "uImage", "/dev/mtd4", "-p"},
                    Component{"program", "program.img", "/dev/mtd5", "-o"},
                    Component{"activex", "activex.img", "/dev/mtd6", "-o"},
                    Component{"u-boot", "u-boot.bin", "/dev/mtd1", "-p"},
                    Component{"slaveuboot", "u-boot_slave.bin", "/dev/mtd9", "-p"},
                    Component{"slavekernel", "uImage_slave", "/dev/mtd10", "-p"},
                    Component{"slaveprogram", "program_slave.img", "/dev/mtd11", "-p"}),
    [](const testing::TestParamInfo<Component>& info) {
        // Test names may not contain dashes, so "u-boot" becomes "uboot".
        std::string name = info.param.word;
        std::erase(name, '-');
        return name;
    });

TEST(SingleImageRuns, FirstTypeWinsAndFtpHidesThePassword) {
    Recorder rec;
    ServerSession servers({"--ftp", "user", kFtpPassword});
    std::string kernel = testcommon::Pattern(6000, 1);
    Serve(servers, "img/uImage", kernel);
    // Both images are available, so skipping program.img is the tool's choice and not the result
    // of a missing file.
    Serve(servers, "img/program.img", testcommon::Pattern(6000, 2));
    RunResult r =
        servers.Run(rec, {"update", "-ftp", "127.0.0.1", "-username", "user", "-password",
                          kFtpPassword, "-path", "img", "program", "uImage", "-debug", "-w"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Dump(rec, "/dev/mtd4", kernel.size()), kernel);
    EXPECT_EQ(Touched(rec), std::vector<std::string>{"/dev/mtd4"});
    EXPECT_FALSE(rec.Exists("/tmp/program.img"));
    std::string log = rec.Read("/var/log/update.log");
    EXPECT_TRUE(Contains(log,
                         "]loading cmd: ftpget -u 'user' -p '******' '127.0.0.1' "
                         "'/tmp/uImage' 'img/uImage'\n"))
        << log;
    // Log and console are searched together, because the password may appear in neither.
    EXPECT_FALSE(Contains(log + r.out, kFtpPassword));
}

TEST(SingleImageRuns, ConfigIsOnlyErasedAndNeverFetched) {
    Recorder rec;
    ServerSession servers({"--tftp"});
    // Nothing is served, so a fetch would have no file to find.
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", "config", "-debug", "-w"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string log = rec.Read("/var/log/update.log");
    EXPECT_FALSE(Contains(log, "loading")) << log;
    EXPECT_TRUE(Contains(log, "]/bin/busybox flash_eraseall /dev/mtd3\n")) << log;
    EXPECT_EQ(Touched(rec), std::vector<std::string>{"/dev/mtd3"});
    // The erase shows in the tool's log and the flash counters; this log must hold no nandwrite
    // call.
    EXPECT_EQ(rec.Read("/.sim/calls.log"), "mt boardagent set smart stop\n");
}

TEST(SingleImageRuns, LocalSourceWritesTheImageFoundThere) {
    Recorder rec;
    char usb[] = "/dev/shm/scenario-usb-XXXXXX";
    ASSERT_NE(mkdtemp(usb), nullptr);
    std::string kernel = testcommon::Pattern(6000, 3);
    testcommon::WriteFile(std::string(usb) + "/uImage", kernel);
    // The image lies in a host directory that this recorder has not been given, so /mnt/uImage
    // does not exist for the tool.
    RunResult r = rec.Run({"update", "-local", "/mnt", "uImage", "-debug", "-w"});
    EXPECT_NE(r.status, 0);  // nothing there yet: refused before the partition is erased
    EXPECT_TRUE(Contains(r.out, "image file /mnt/uImage is missing or empty!\n")) << r.out;
    EXPECT_EQ(Touched(rec), std::vector<std::string>{});

    Recorder rec2;
    // The recorder program is started directly here to pass a bind of the host directory. The bind
    // is read-only, so the tool has to work without writing to its source.
    RunResult ok = testcommon::RunProgram({kRecorder, "run", rec2.Dir(), "--ro-bind",
                                           std::string(usb), "/mnt/usb", "--", "update", "-local",
                                           "/mnt/usb", "uImage", "-debug", "-w"});
    ASSERT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ(Dump(rec2, "/dev/mtd4", kernel.size()), kernel);
    std::filesystem::remove_all(usb);
}

struct Failure {
    const char* name;
    // Options for the Recorder constructor, such as a flash fault to inject.
    std::vector<std::string> newOptions;
    // False leaves the server without the image, so the fetch fails. True lets the fetch succeed,
    // so the failure has to come from the injected erase fault.
    bool served;
    std::string message;
};

class SingleImageFailure : public testing::TestWithParam<Failure> {};

TEST_P(SingleImageFailure, RebootsWithTheFixedCommandLine) {
    const Failure& c = GetParam();
    Recorder rec(c.newOptions);
    ServerSession servers({"--tftp"});
    if (c.served) {
        Serve(servers, "uImage", testcommon::Pattern(6000, 4));
    }
    // Unlike the runs above, this one has no -w and is expected to end in a reboot.
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", "uImage", "-debug"});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(rec.Rebooted());
    // The two texts are joined, so the specific message must come directly before the general one.
    EXPECT_TRUE(Contains(r.out, c.message + "load or update failed!\n")) << r.out;
    EXPECT_FALSE(rec.Exists("/tmp/update_rate.log"));
    std::vector<std::string> touched = Touched(rec);
    // A failed fetch leaves flash alone, while a failed erase may still be counted on mtd4. Both
    // are accepted; a touch on another device is not.
    EXPECT_TRUE(touched.empty() || touched == std::vector<std::string>{"/dev/mtd4"});
    // The start of the partition must still read as erased flash, all 0xff, so no image bytes were
    // written there.
    EXPECT_EQ(Dump(rec, "/dev/mtd4", 4096), std::string(4096, '\xff'));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SingleImageFailure,
    testing::Values(
        Failure{"Fetch", {}, false, "load image file failed! please try again!\n"},
        Failure{"Write", {"--fault", "mtd4:erase-fail-block=0"}, true, "update uImage failed.\n"}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
