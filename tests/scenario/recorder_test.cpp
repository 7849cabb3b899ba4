// The simulated recorder's own contract, which every other test relies on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/device_bytes.h"
#include "common/run_program.h"
#include "common/test_files.h"
#include "scenario/recorder_fixture.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Recorder, CommandStatusAndInputPassThrough) {
    Recorder rec;
    EXPECT_EQ(rec.Shell("exit 7").status, 7);
    RunResult echo = rec.Shell("read answer; echo \"got $answer\"", "yes\n");
    EXPECT_EQ(echo.status, 0);
    EXPECT_EQ(echo.out, "got yes\n");
    EXPECT_FALSE(rec.Rebooted());
}

TEST(Recorder, EveryWayOfRebootingStopsTheRecorderAtOnce) {
    // Both ask the recorder's init to shut down, as the tool's own reboot does.
    const char* reboots[] = {"reboot; sleep 30; echo survived",
                             "/bin/busybox reboot; sleep 30; echo survived"};
    for (const char* line : reboots) {
        Recorder rec;
        RunResult r = rec.Shell(line);
        EXPECT_EQ(r.status, 143) << line;
        EXPECT_TRUE(Contains(r.err, "recorder: rebooted")) << line << ": " << r.err;
        EXPECT_FALSE(Contains(r.out, "survived"));
        EXPECT_TRUE(rec.Rebooted()) << line;
    }
}

TEST(Recorder, RecorderIsItsOwnMachine) {
    Recorder rec;
    // It sees its own processes only (whatever the host runs), and its /tmp is its own.
    RunResult r = rec.Shell(
        "sleep 5 & i=0; until pidof sleep >/dev/null || [ $i -ge 100 ]; do sleep 0.1; "
        "i=$((i+1)); done; pidof sleep | wc -w; touch /tmp/inside");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_TRUE(rec.Exists("/tmp/inside"));
}

TEST(Recorder, SimulatedProgramsRecordTheirCallsAndFailOnRequest) {
    Recorder rec({"--fail", "flash_tool:3:2"});
    rec.Write("/tmp/logo.gz", "logo");
    int statuses[3];
    for (int& status : statuses) {
        status = rec.Run({"flash_tool", "w", "/tmp/logo.gz"}).status;
    }
    EXPECT_EQ(statuses[0], 3);
    EXPECT_EQ(statuses[1], 3);
    EXPECT_EQ(statuses[2], 0);
    EXPECT_EQ(rec.Read("/.sim/flash_tool/logo.gz"), "logo");
    std::string calls = rec.Read("/.sim/calls.log");
    EXPECT_EQ(calls,
              "flash_tool w /tmp/logo.gz\nflash_tool w /tmp/logo.gz\n"
              "flash_tool w /tmp/logo.gz\n");
    // Strict fakes refuse a command line the tool never issues.
    EXPECT_EQ(rec.Run({"loadtools", "/tmp/logo.gz"}).status, 2);
}

TEST(Recorder, SystemBusyboxHandsTheFlashWordsToTheTool) {
    Recorder rec;
    RunResult flashcp = rec.Run({"/bin/busybox", "flashcp", "-h"});
    EXPECT_TRUE(Contains(flashcp.err, "Usage: flashcp [-v] ")) << flashcp.err;
    RunResult erase = rec.Run({"/bin/busybox", "flash_eraseall", "/dev/mtd3"});
    EXPECT_EQ(erase.status, 0) << erase.err;
    EXPECT_TRUE(Contains(erase.out, "Erasing 128 Kibyte @ a00000 - 100% complete.\n")) << erase.out;
    EXPECT_EQ(rec.Run({"/bin/busybox", "echo", "plain"}).out, "plain\n");
}

TEST(Recorder, FlashDevicesStartErasedAndDumpTheirContents) {
    Recorder rec;
    RunResult dump = testcommon::RunProgram(
        {std::string(SOURCE_DIR) + "/sim/recorder", "dump", rec.Dir(), "/dev/mtd4", "0", "4096"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, std::string(4096, '\xff'));
}

TEST(Recorder, DumpReadsEveryKindOfDeviceABoardHas) {
    // What a command wrote inside comes out of dump, on an eMMC and a disk board too.
    struct Case {
        const char* key;
        const char* device;
    };
    const Case cases[] = {
        {"7", "/dev/mtd4"}, {"11", "/dev/mmcblk0"}, {"11", "/dev/mmcblk0p7"}, {"5", "/dev/sda3"}};
    const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";
    for (const Case& c : cases) {
        Recorder rec({"--board-key", c.key});
        const std::string dev = c.device;
        const std::string write = dev.rfind("/dev/mtd", 0) == 0
                                      ? "/usr/sbin/nandwrite -p " + dev + " -g 0 -l 2048 -m /tmp/in"
                                      : "dd if=/tmp/in of=" + dev + " conv=notrunc 2>/dev/null";
        std::string data(2048, 'x');
        data.replace(0, 5, "hello");
        rec.Write("/tmp/in", data);
        ASSERT_EQ(rec.Shell(write).status, 0) << c.device;
        RunResult all = testcommon::RunProgram({kRecorder, "dump", rec.Dir(), dev});
        EXPECT_EQ(all.status, 0) << all.err;
        EXPECT_EQ(all.out.substr(0, data.size()), data) << c.device;
        EXPECT_EQ(all.out.size(), testcommon::SpanOf(rec.Dir() + dev).size) << c.device;
        RunResult part = testcommon::RunProgram({kRecorder, "dump", rec.Dir(), dev, "1", "0x4"});
        EXPECT_EQ(part.out, "ello") << c.device << ": " << part.err;
        RunResult past =
            testcommon::RunProgram({kRecorder, "dump", rec.Dir(), dev, "0", "0x7fffffff"});
        EXPECT_EQ(past.status, 1) << c.device;
        EXPECT_TRUE(Contains(past.err, "range past the end of the device")) << past.err;
    }
    // Files of DIR/dev that are no device of the board.
    Recorder rec;
    RunResult nvram = testcommon::RunProgram({kRecorder, "dump", rec.Dir(), "/dev/hal_nvram"});
    EXPECT_EQ(nvram.status, 2);
}

TEST(Recorder, CountsWritesOfUnerasedFlash) {
    // Every scenario and unit test ends with this check; here it must find the one
    // page programmed twice.
    Recorder rec;
    const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";
    EXPECT_EQ(testcommon::RunProgram({kRecorder, "violations", rec.Dir()}).status, 0);
    rec.Write("/tmp/page", std::string(2048, 'a'));
    const std::string write = "/usr/sbin/nandwrite -p /dev/mtd4 -g 0 -l 2048 -m /tmp/page";
    EXPECT_EQ(rec.Shell(write).status, 0);
    EXPECT_NE(rec.Shell(write).status, 0);
    RunResult violations = testcommon::RunProgram({kRecorder, "violations", rec.Dir()});
    EXPECT_EQ(violations.status, 1);
    EXPECT_EQ(violations.out, "/dev/mtd4 refused_writes=1\n");
    rec.Write("/.sim/violations-expected", "");
}

TEST(Recorder, AWriteFlipArmedAtCreationCorruptsSilently) {
    Recorder rec({"--fault", "mtd4:write-flip-once-at=10"});
    const std::string kRecorder = std::string(SOURCE_DIR) + "/sim/recorder";
    rec.Write("/tmp/page", std::string(2048, 'a'));
    const std::string write = "/usr/sbin/nandwrite -p /dev/mtd4 -g 0 -l 2048 -m /tmp/page";
    auto dump = [&] {
        return testcommon::RunProgram({kRecorder, "dump", rec.Dir(), "/dev/mtd4", "0", "2048"}).out;
    };
    std::string flipped(2048, 'a');
    flipped[10] = static_cast<char>('a' ^ 0xff);
    EXPECT_EQ(rec.Shell(write).status, 0);
    EXPECT_EQ(dump(), flipped);
    EXPECT_EQ(rec.Run({"/bin/busybox", "flash_eraseall", "/dev/mtd4"}).status, 0);
    EXPECT_EQ(rec.Shell(write).status, 0);
    EXPECT_EQ(dump(), std::string(2048, 'a'));
}

TEST(Recorder, ASecondRunOfABusyRecorderIsRefusedAndHarmsNothing) {
    Recorder rec;
    // The first run waits for the host's word, so the second surely meets it running.
    RunResult first;
    std::thread running([&] {
        first = rec.Shell(
            "echo kept >/tmp/mine; touch /tmp/started; i=0; "
            "until [ -e /tmp/go ] || [ $i -ge 300 ]; do sleep 0.05; i=$((i+1)); done; cat "
            "/tmp/mine");
    });
    for (int i = 0; i < 400 && !rec.Exists("/tmp/started"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A reboot mark makes a run clear /tmp: the refused run must not get that far.
    rec.Write("/.sim/rebooted", "");
    RunResult second = rec.Shell("echo second >/tmp/mine");
    ::unlink((rec.Dir() + "/.sim/rebooted").c_str());
    rec.Write("/tmp/go", "");
    running.join();
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(second.err, "recorder: recorder " + rec.Dir() + " is in use\n");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "kept\n");
    // The lock ends with its run.
    EXPECT_EQ(rec.Shell("true").status, 0);
}

TEST(Recorder, EveryScriptOfTheSimulatorAnswersHelp) {
    // The host's scripts, and the recorder's own ones run inside it.
    const std::string sim = std::string(SOURCE_DIR) + "/sim/";
    Recorder rec;
    for (const char* flag : {"--help", "-h"}) {
        for (const char* script : {"recorder", "fleet", "netns"}) {
            RunResult r = testcommon::RunProgram({sim + script, flag});
            EXPECT_EQ(r.status, 0) << script << " " << flag << ": " << r.err;
            EXPECT_EQ(r.out.rfind("usage: sim/" + std::string(script), 0), 0u) << r.out;
        }
        for (const char* inside : {"/sbin/init", "/bin/pidof", "/usr/bin/update_progress"}) {
            RunResult r = rec.Run({inside, flag});
            EXPECT_EQ(r.status, 0) << inside << " " << flag << ": " << r.err;
            EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << inside << ": " << r.out;
        }
    }
}

TEST(Recorder, AMachineWithoutUserNamespacesIsToldWhy) {
    // A bubblewrap that is refused as on such a machine, and kernel settings of our
    // choosing; the recorder's build is one without the stamp of an earlier success.
    Recorder rec;
    const std::string fake = rec.Dir() + "/../fake";
    ASSERT_EQ(::mkdir(fake.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((fake + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((fake + "/build").c_str(), 0755), 0);
    const std::string refusal = "bwrap: No permissions to create a new namespace";
    testcommon::WriteFile(fake + "/bin/bwrap", "#!/bin/sh\necho '" + refusal + "' >&2\nexit 1\n");
    ASSERT_EQ(::chmod((fake + "/bin/bwrap").c_str(), 0755), 0);
    const std::string build = rec.Read("/.sim/build");
    rec.Write("/.sim/build", fake + "/build\n");
    struct Case {
        const char* max_user_namespaces;
        const char* unprivileged_clone;
        const char* cause;
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"0", "1", "user.max_user_namespaces is 0"},
        {"15000", "1", "the container this runs in refuses them"},
        // Only unprivileged callers are held back by this one.
        {"15000", "0",
         root ? "the container this runs in refuses them"
              : "kernel.unprivileged_userns_clone is 0"},
    };
    for (const Case& c : cases) {
        const std::string sys = fake + "/sys-" + c.max_user_namespaces + c.unprivileged_clone;
        ASSERT_EQ(::mkdir(sys.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((sys + "/user").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((sys + "/kernel").c_str(), 0755), 0);
        testcommon::WriteFile(sys + "/user/max_user_namespaces",
                              c.max_user_namespaces + std::string("\n"));
        testcommon::WriteFile(sys + "/kernel/unprivileged_userns_clone",
                              c.unprivileged_clone + std::string("\n"));
        RunResult r = testcommon::RunProgram(
            {"/usr/bin/env", "PATH=" + fake + "/bin:/usr/bin:/bin", "SIM_RECORDER_PROC_SYS=" + sys,
             std::string(SOURCE_DIR) + "/sim/recorder", "run", rec.Dir(), "--", "touch", "/ran"});
        EXPECT_EQ(r.status, 2) << c.cause;
        EXPECT_EQ(r.err.rfind("recorder: cannot start a recorder: this machine refuses user "
                              "namespaces: ",
                              0),
                  0u)
            << r.err;
        EXPECT_TRUE(Contains(r.err, c.cause)) << r.err;
        // Bubblewrap's own words come last, as the detail.
        EXPECT_TRUE(Contains(r.err, "(bubblewrap said: " + refusal + ")")) << r.err;
        EXPECT_FALSE(rec.Exists("/ran"));
    }
    rec.Write("/.sim/build", build);
}

TEST(Recorder, ARebootOrPowerCutEmptiesTmpForTheNextRun) {
    Recorder rec;
    ASSERT_EQ(rec.Shell("echo kept >/tmp/a").status, 0);
    EXPECT_EQ(rec.Shell("cat /tmp/a").out, "kept\n");  // without a restart /tmp stays
    for (const char* restart : {"kill -TERM 1", "kill -PWR 1"}) {
        rec.Shell(std::string("echo left >/tmp/b; mkdir /tmp/d; ") + restart + "; sleep 30");
        // The host still sees what the run left; the recorder starts afresh.
        EXPECT_EQ(rec.Read("/tmp/b"), "left\n") << restart;
        EXPECT_EQ(rec.Shell("ls -A /tmp; stat -c %a /tmp").out, "1777\n") << restart;
    }
}

// Runs a recorder from a fresh network namespace (with one interface besides loopback
// when `extra`) in which a web server listens on 127.0.0.1: the interfaces the
// recorder sees, then the server's answer or "unreachable". `share` runs it with
// --share-net.
std::string NetworkSeenFrom(Recorder& rec, bool extra, bool share = false) {
    const std::string www = rec.Dir() + "/../www";
    std::system(("mkdir -p '" + www + "' && echo answer >'" + www + "/probe'").c_str());
    const std::string script =
        "ip link set lo up || exit 1\n"
        "if [ \"$1\" = 1 ]; then ip link add extra0 type bridge 2>/dev/null ||"
        " ip link add extra0 type veth peer name extra1 || exit 77; fi\n"
        "busybox httpd -f -p 127.0.0.1:8080 -h \"$2\" & srv=$!\n"
        "for i in $(seq 100); do ss -Hltn 'sport = :8080' | grep -q . && break; sleep 0.05; done\n"
        "\"$3\" run \"$4\" $5 sh -c 'tail -n +3 /proc/self/net/dev | cut -d: -f1 | tr -d \" \";"
        " a=$(printf \"GET /probe HTTP/1.0\\r\\n\\r\\n\" | busybox.real nc 127.0.0.1 8080 "
        "2>/dev/null |"
        " tail -n 1); echo ${a:-unreachable}'\n"
        "kill $srv; wait\n";
    RunResult r = testcommon::RunProgram(
        {"/usr/bin/unshare", "--net", "--", "/bin/bash", "-c", script, "net", extra ? "1" : "0",
         www, SOURCE_DIR "/sim/recorder", rec.Dir(), share ? "--share-net" : ""});
    if (r.status == 77) {
        return "no second interface type";
    }
    return r.out;
}

TEST(Recorder, NeverReachesAnythingButItsOwnLoopbackOrALoopbackOnlyCaller) {
    Recorder rec;
    // A caller with a real interface: the recorder gets a network of its own.
    std::string isolated = NetworkSeenFrom(rec, true);
    if (isolated == "no second interface type") {
        GTEST_SKIP() << "the kernel offers neither bridge nor veth interfaces";
    }
    EXPECT_EQ(isolated, "lo\nunreachable\n");
    // A loopback-only caller (sim/netns, the servers' namespace): the recorder joins it.
    EXPECT_EQ(NetworkSeenFrom(rec, false), "lo\nanswer\n");
    // --share-net: a namespace a script made (a fleet's) is shared, whatever it holds...
    std::string shared = NetworkSeenFrom(rec, true, true);
    EXPECT_NE(shared.find("extra0\n"), std::string::npos) << shared;
    EXPECT_TRUE(shared.ends_with("\nanswer\n")) << shared;
    // ...but never the machine's own, where the tests themselves run.
    RunResult own = testcommon::RunProgram(
        {SOURCE_DIR "/sim/recorder", "run", rec.Dir(), "--share-net", "true"});
    EXPECT_EQ(own.status, 2);
    EXPECT_NE(own.err.find("--share-net refused"), std::string::npos) << own.err;
}

}  // namespace

namespace {

TEST(Recorder, PseudoFilesLeftOutAreAbsentAndTheRestAreTheBoards) {
    // Recorders of one build share the /proc skeleton: the left-out files must not
    // leak into a recorder that has them, nor the other way round.
    Recorder without({"--no-proc", "board_type", "--no-proc", "rmc"});
    Recorder with;
    const std::string probe =
        "for f in board_type rmc rmc/test uboot_rev; do"
        "  if [ -e /proc/$f ]; then echo \"$f here\"; else echo \"$f absent\"; fi; "
        "done; "
        "test -L /proc/self && test -d /proc/1 && echo pids; "
        "echo changed >/proc/cmdline";
    RunResult a = without.Shell(probe);
    EXPECT_EQ(a.out, "board_type absent\nrmc absent\nrmc/test absent\nuboot_rev here\npids\n")
        << a.err;
    RunResult b = with.Shell(probe);
    EXPECT_EQ(b.out, "board_type here\nrmc here\nrmc/test here\nuboot_rev here\npids\n") << b.err;
    // Writes inside land in the recorder's own files.
    EXPECT_EQ(without.Read("/proc/cmdline"), "changed\n");
    EXPECT_EQ(with.Read("/proc/cmdline"), "changed\n");
    // An absent file cannot be made from inside: the board has none.
    EXPECT_NE(without.Shell("echo x >/proc/board_type").status, 0);
    EXPECT_FALSE(without.Exists("/proc/board_type"));
}

TEST(Recorder, AnyNumberOfCommandWordsReachesTheProgramIntact) {
    // Far more words than the sandbox takes as its own arguments, with the quoting
    // and the shapes a shell could mangle.
    std::vector<std::string> words = {"it's", "a \"b\" $HOME `x`", "", "-n", "line\nbreak", "\\"};
    for (int i = 0; i < 20000; ++i) {
        words.push_back("w" + std::to_string(i));
    }
    Recorder rec;
    std::vector<std::string> command = {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh"};
    command.insert(command.end(), words.begin(), words.end());
    RunResult r = rec.Run(command);
    std::string expected;
    for (const std::string& w : words) {
        expected += w + "|";
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "the words arrived changed: " << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "");
}

}  // namespace
