// Whole runs of the tool on a recorder of the board this build is made for (key 7 in
// the sim build, key 3 in sim-key3, key 11 in sim-key11), checked from the host: which
// partitions changed, that each image sits where the board's flash keeps it, and the
// board's own way with the configuration and the boot loader. Only runs whose outcome
// depends on the flash are here; the rest of the scenarios are key 7's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "boards/board_flash.h"
#include "common/run_program.h"
#include "common/test_files.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"
#include "scenario/status_docs.h"

namespace {

const std::string kTools = std::string(BUILD_DIR) + "/sim-tools/";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HasSlot(int slot) {
    return BoardLayout().Slots[slot].DevPath != nullptr &&
           BoardEntry(SlotEntryOf(slot)).PartSize != 0;
}

std::vector<Region> Targets(const std::vector<int>& slots) {
    std::vector<Region> targets;
    for (int slot : slots) {
        targets.push_back(PackageTarget(slot));
    }
    return targets;
}

// A recorder of the build's board with a package in /mnt/pkg.
struct BoardRun {
    explicit BoardRun(const std::vector<int>& slots, const std::vector<std::string>& options = {})
        : rec(options) {
        mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
        package.slots = slots;
    }
    void MakeLocal() { package.Make(rec.Dir() + "/mnt/pkg/Program.bin"); }
    RunResult Update(const std::vector<std::string>& words, const std::string& input = "") {
        before = RegionDigests(rec);
        std::vector<std::string> command = {"update", "-local", "/mnt/pkg"};
        command.insert(command.end(), words.begin(), words.end());
        return rec.Run(command, input);
    }
    std::vector<std::string> Changed() const { return ChangedRegions(before, RegionDigests(rec)); }
    Recorder rec;
    BoardPackage package;
    std::map<std::string, uint64_t> before;
};

void ExpectWritten(const BoardRun& run, const std::vector<int>& slots) {
    EXPECT_EQ(run.Changed(), SeenIn(run.rec, Targets(slots)));
    for (int slot : slots) {
        EXPECT_TRUE(RegionHolds(run.rec, PackageTarget(slot), run.package.images.at(slot)));
    }
}

// The eMMC writer is told which images are file systems.
void ExpectEmmcCalls(const Recorder& rec, const std::vector<int>& slots) {
    const std::string calls = rec.Read("/.sim/calls.log");
    for (int slot : slots) {
        char offset[32];
        std::snprintf(offset, sizeof offset, " 0x%llx 0x%llx\n",
                      static_cast<unsigned long long>(BoardEntry(SlotEntryOf(slot)).PartOffset),
                      static_cast<unsigned long long>(BoardEntry(SlotEntryOf(slot)).PartSize));
        const bool fileSystem = slot == SLOT_PROGRAM || slot == SLOT_ACTIVEX;
        const size_t at = calls.find(offset);
        ASSERT_NE(at, std::string::npos) << offset << " in\n" << calls;
        const std::string line =
            calls.substr(calls.rfind('\n', at) + 1, at - calls.rfind('\n', at));
        EXPECT_EQ(Contains(line, " ext4 "), fileSystem) << line;
    }
}

TEST(BoardUpdate, AllOverTftpIsHandedOverAndEveryImageLandsWhereTheBoardKeepsIt) {
    const std::vector<int> slots = AllUpdateSlots();
    Recorder rec;
    ServerSession servers({"--tftp"});
    BoardPackage package;
    package.slots = slots;
    package.Make(servers.Srv() + "/Program.bin");
    const auto before = RegionDigests(rec);
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", "all"});

    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "/tmp/busybox update -local ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    EXPECT_EQ(ChangedRegions(before, RegionDigests(rec)), SeenIn(rec, Targets(slots)));
    for (int slot : slots) {
        EXPECT_TRUE(RegionHolds(rec, PackageTarget(slot), package.images.at(slot)));
    }
    const std::string log = rec.Read("/var/log/update.log");
    // The NOR chip is unlocked again before the reboot; other flash is never asked.
    EXPECT_EQ(Contains(log, "unlock flash success!"), BoardLayout().FlashType == FLASH_NOR) << log;
    if (BoardLayout().FlashType == FLASH_EMMC) {
        ExpectEmmcCalls(rec, slots);
    }
    EXPECT_TRUE(Contains(log, "Board layout key:" + std::to_string(BOARD_LAYOUT_KEY) + ", flash:"))
        << log;
}

struct Component {
    const char* word;
    int slot;
    int slave;  // the slave chip's counterpart, written in the same pass; -1: none
};

void PrintTo(const Component& c, std::ostream* os) {
    *os << c.word;
}

const Component kComponents[] = {
    {"uImage", SLOT_KERNEL, SLOT_SLAVE_KERNEL},
    {"program", SLOT_PROGRAM, SLOT_SLAVE_PROGRAM},
    {"activex", SLOT_ACTIVEX, -1},
    {"slavekernel", SLOT_SLAVE_KERNEL, -1},
};

std::string ComponentName(const testing::TestParamInfo<Component>& info) {
    return info.param.word;
}

class BoardComponent : public testing::TestWithParam<Component> {};

// The slots of `slots` that the board has.
std::vector<int> Present(const std::vector<int>& slots) {
    std::vector<int> present;
    for (int slot : slots) {
        if (slot >= 0 && HasSlot(slot)) {
            present.push_back(slot);
        }
    }
    return present;
}

// One component of a package of every image: only its partition (and its slave
// counterpart) changes.
TEST_P(BoardComponent, PackageUpdateWritesOnlyThatPartition) {
    const Component& c = GetParam();
    if (!HasSlot(c.slot)) {
        GTEST_SKIP() << "no such partition on this board";
    }
    BoardRun run(AllUpdateSlots());
    run.MakeLocal();
    RunResult r = run.Update({c.word});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    ExpectWritten(run, Present({c.slot, c.slave}));
}

// "-debug": the bare image, written through the partition's own device (the eMMC writer
// always takes the whole device at the partition's offset).
TEST_P(BoardComponent, DebugImageIsWrittenToItsPartition) {
    const Component& c = GetParam();
    if (!HasSlot(c.slot)) {
        GTEST_SKIP() << "no such partition on this board";
    }
    static const std::map<int, std::string> kServed = {{SLOT_KERNEL, "uImage"},
                                                       {SLOT_PROGRAM, "program.img"},
                                                       {SLOT_ACTIVEX, "activex.img"},
                                                       {SLOT_SLAVE_KERNEL, "uImage_slave"}};
    Recorder rec;
    ServerSession servers({"--tftp"});
    const std::string image = testcommon::Pattern(70001, 5);
    const std::string file = servers.Srv() + "/" + kServed.at(c.slot);
    std::ofstream(file, std::ios::binary) << image;
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    const auto before = RegionDigests(rec);
    RunResult r = servers.Run(rec, {"update", "-tftp", "127.0.0.1", c.word, "-debug", "-w"});

    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Region target =
        BoardLayout().FlashType == FLASH_EMMC ? PackageTarget(c.slot) : SlotDevice(c.slot);
    EXPECT_EQ(ChangedRegions(before, RegionDigests(rec)), SeenIn(rec, {target}));
    EXPECT_TRUE(RegionHolds(rec, target, image));
}

INSTANTIATE_TEST_SUITE_P(Components, BoardComponent, testing::ValuesIn(kComponents), ComponentName);

// The configuration is never written, only cleared, each board its own way: NOR erases
// the partition, eMMC makes a fresh ext4 file system on it, NAND with its configuration
// in a UBI volume empties the mounted directory.
TEST(BoardUpdate, ConfigurationIsClearedTheWayTheBoardKeepsIt) {
    BoardRun run({SLOT_CONFIG});
    run.MakeLocal();
    const Region config = SlotDevice(SLOT_CONFIG);
    const std::string old = testcommon::Pattern(8192, 9);
    if (config.Model) {
        const std::string file = run.rec.Dir() + "/mnt/old.img";
        std::ofstream(file, std::ios::binary) << old;
        ASSERT_EQ(
            testcommon::RunProgram({kTools + "flashload", run.rec.Dir() + config.Device, "0", file})
                .status,
            0);
        std::remove(file.c_str());
    } else {
        std::fstream(run.rec.Dir() + config.Device, std::ios::in | std::ios::out | std::ios::binary)
            .write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    run.rec.Write("/var/runtime/settings", "old");
    RunResult r = run.Update({"config"});

    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "loading config....\n")) << r.out;
    const std::string now = ReadRegion(run.rec, config, old.size());
    const std::string calls = run.rec.Read("/.sim/calls.log");
    switch (BoardLayout().FlashType) {
        case FLASH_NOR:
            EXPECT_EQ(now, std::string(old.size(), '\xff'));
            break;
        case FLASH_EMMC:
            EXPECT_TRUE(Contains(calls, "mkfs.ext4 " + config.Device + " -F\n")) << calls;
            EXPECT_EQ(now.substr(0, 4096), std::string(4096, '\0'));
            break;
        default:
            EXPECT_EQ(now, old);
            EXPECT_FALSE(run.rec.Exists("/var/runtime/settings"));
            break;
    }
}

// A boot loader of the current generation goes where the board boots from, the slave
// chip's with it.
TEST(BoardUpdate, BootLoaderIsWrittenWhereTheBoardBootsFrom) {
    const std::vector<int> slots = Present({SLOT_UBOOT, SLOT_SLAVE_UBOOT});
    BoardRun run(slots);
    run.MakeLocal();
    RunResult r = run.Update({"u-boot"}, "y\r");
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Update success. System reboot now...")) << r.out;
    ExpectWritten(run, slots);
}

// A boot loader of the next generation needs both environment copies rewritten first,
// on /dev/mtd2 and /dev/mtd7. Where they cannot be (no MTD devices on eMMC, a 64 KiB
// environment on the NOR board) the run ends before anything is written.
TEST(BoardUpdate, BootLoaderOfTheNextGenerationNeedsRoomForTheEnvironment) {
    BoardRun run(Present({SLOT_UBOOT, SLOT_SLAVE_UBOOT}), {"--uboot-rev", "V157_20170101"});
    run.MakeLocal();
    const bool room = BoardLayout().FlashType != FLASH_EMMC &&
                      BoardEntry(PART_ENV).PartSize >= 0x20000 &&
                      BoardEntry(PART_BACKENV).PartSize >= 0x20000;
    RunResult r = run.Update({"u-boot"}, "y\r");
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    if (room) {
        EXPECT_TRUE(Contains(r.out, "\nsuccess to update envcrc bakenvcrc. \n")) << r.out;
        EXPECT_TRUE(
            RegionHolds(run.rec, PackageTarget(SLOT_UBOOT), run.package.images.at(SLOT_UBOOT)));
    } else {
        EXPECT_TRUE(Contains(r.out, "failed to update back env iRet -1.\n")) << r.out;
        EXPECT_EQ(run.Changed(), std::vector<std::string>{});
    }
}

// A kernel one block longer than its partition: NAND's writer meets the device's end,
// eMMC's is told the partition's size, and through NOR's whole chip the tool itself
// must stop it. The partition after it keeps its bytes on every board.
// Refused before the erase, so the board keeps its kernel as well as the next partition.
TEST(BoardUpdate, ImageLongerThanItsPartitionIsRefusedBeforeAnyErase) {
    BoardRun run({SLOT_KERNEL});
    run.package.sizes[SLOT_KERNEL] = BoardEntry(PART_KERNEL).PartSize + 0x20000;
    run.package.extra.push_back("--allow-oversize");  // mkpackage refuses it otherwise
    run.MakeLocal();
    RunResult r = run.Update({"uImage"});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "package refused before any write: uImage image of")) << r.out;
    EXPECT_EQ(run.Changed(), std::vector<std::string>{});
}

// Cuts the power while the program image is being written: the flash model's fault on
// the device the board writes it through, or, for the eMMC (plain files, no model), a
// writer that stops halfway through the first file-system image.
std::vector<std::string> PowerCutDuringProgram() {
    const Region target = PackageTarget(SLOT_PROGRAM);
    if (!target.Model) {
        return {};
    }
    // NOR's chip also takes the kernel first: 8 KiB a write, ten of them.
    const int writes = BoardLayout().FlashType == FLASH_NOR ? 14 : 3;
    return {"--fault",
            target.Device.substr(5) + ":powercut-after-writes=" + std::to_string(writes)};
}

void CutEmmcWriterHalfway(const Recorder& rec) {
    const std::string writer = rec.Dir() + "/usr/bin/mmcwrite";
    std::filesystem::rename(writer, writer + ".real");
    rec.Write(
        "/usr/bin/mmcwrite",
        "#!/bin/sh\n"
        "if [ \"$2\" = ext4 ] && [ ! -e /.sim/cut ]; then\n"
        "  : >/.sim/cut\n"
        "  /usr/bin/mmcwrite.real \"$1\" ext4 \"$3\" \"$(printf 0x%x $(($4 / 2)))\" \"$5\" \"$6\"\n"
        "  kill -PWR 1; sleep 10\n"
        "fi\n"
        "exec /usr/bin/mmcwrite.real \"$@\"\n");
    std::filesystem::permissions(writer, std::filesystem::perms(0755));
}

// A power cut in the middle of an update, and the same update once the recorder is
// back: the second run writes every image whole.
TEST(BoardUpdate, PowerCutDuringTheProgramThenTheRerunCompletes) {
    const std::vector<int> slots = AllUpdateSlots();
    BoardRun run(slots, PowerCutDuringProgram());
    if (BoardLayout().FlashType == FLASH_EMMC) {
        CutEmmcWriterHalfway(run.rec);
    }
    run.MakeLocal();
    // The model ends only the writing process; the power fails for the whole recorder
    // (its init) as soon as the model says so, well before any retry a second later:
    // the pause between write attempts keeps its real length here.
    RunResult cut = run.rec.Run(
        {"/bin/sh", "-c",
         "UPDATE_TEST_PAUSE=services=0 update -local /mnt/pkg all & for i in $(seq 1200); do "
         "[ -e /.sim/powercut ] && break; sleep 0.05; done; kill -PWR 1; wait"});
    ASSERT_EQ(cut.status, 137) << cut.out << cut.err;
    EXPECT_FALSE(
        RegionHolds(run.rec, PackageTarget(SLOT_PROGRAM), run.package.images.at(SLOT_PROGRAM)));

    RunResult r = run.rec.Run({"update", "-local", "/mnt/pkg", "all"});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    for (int slot : slots) {
        EXPECT_TRUE(RegionHolds(run.rec, PackageTarget(slot), run.package.images.at(slot)));
    }
}

// A silent write error: a byte of the program image stored inverted while the writer
// reports success. The flash model's fault on the device the board writes it through,
// or, for the eMMC (plain files, no model), its writer's own.
enum class Flip { None, Once, ForGood };

struct FlipCase {
    const char* name;
    Flip flip;
};

void PrintTo(const FlipCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint64_t kFlipAt = 0x1234;  // in the image's first page, past its first chunk

std::vector<std::string> FlipFault(Flip flip) {
    const Region target = PackageTarget(SLOT_PROGRAM);
    if (flip == Flip::None || !target.Model) {
        return {};
    }
    return {"--fault", target.Device.substr(5) +
                           (flip == Flip::Once ? ":write-flip-once-at=" : ":write-flip-at=") +
                           std::to_string(target.Offset + kFlipAt)};
}

void ArmEmmcFlip(const Recorder& rec, Flip flip) {
    const Region target = PackageTarget(SLOT_PROGRAM);
    if (flip != Flip::None && !target.Model) {
        std::filesystem::create_directories(rec.Dir() + "/.sim/flip");
        rec.Write("/.sim/flip/mmcwrite", std::to_string(target.Offset + kFlipAt) +
                                             (flip == Flip::Once ? " once\n" : "\n"));
    }
}

class BoardFlip : public testing::TestWithParam<FlipCase> {};

// Once: the step's next attempt writes the byte right and the update succeeds. For good:
// every attempt reads back wrong, and the failure names the partition and the byte.
TEST_P(BoardFlip, WriteThatDoesNotReadBackIsAFailedAttempt) {
    const Flip flip = GetParam().flip;
    BoardRun run({SLOT_PROGRAM}, FlipFault(flip));
    ArmEmmcFlip(run.rec, flip);
    run.MakeLocal();
    RunResult r = run.Update({"program", "-w"});
    const std::string log = run.rec.Read("/var/log/update.log");
    const StatusDoc last = LastStatus(run.rec);
    const std::string partition = BoardLayout().Slots[SLOT_PROGRAM].DevPath;
    const std::string cause =
        "read-back of " + partition + ": differs from the image (image offset 0x1234)";
    if (flip == Flip::ForGood) {
        EXPECT_TRUE(Contains(log, "update program failed.\n")) << log;
        EXPECT_TRUE(Contains(r.out, "update: " + cause + "\n")) << r.out;
        EXPECT_EQ(run.rec.Read("/tmp/update_rate.log"), "101");
        EXPECT_EQ(last.State, "failed");
        EXPECT_EQ(last.Progress, 101);
        EXPECT_EQ(last.Image, "program");
        EXPECT_EQ(last.Device, partition);
        EXPECT_EQ(last.Message, cause);
        EXPECT_EQ(last.Attempt, 10);
        EXPECT_FALSE(
            RegionHolds(run.rec, PackageTarget(SLOT_PROGRAM), run.package.images.at(SLOT_PROGRAM)));
        return;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "update program success!")) << r.out;
    ExpectWritten(run, {SLOT_PROGRAM});
    EXPECT_EQ(Contains(log, cause), flip == Flip::Once) << log;
    EXPECT_EQ(run.rec.Read("/tmp/update_rate.log"), "100");
    EXPECT_EQ(last.State, "done");
    EXPECT_EQ(last.Progress, 100);
    EXPECT_EQ(last.Message, "");
}

const FlipCase kFlips[] = {
    {"NoFlip", Flip::None},
    {"FlipOnce", Flip::Once},
    {"FlipForGood", Flip::ForGood},
};

INSTANTIATE_TEST_SUITE_P(Flips, BoardFlip, testing::ValuesIn(kFlips),
                         [](const testing::TestParamInfo<FlipCase>& info) {
                             return std::string(info.param.name);
                         });

// NAND writers skip a bad block and go on in the next good one: the read-back must find
// the image where they put it, past the same block.
TEST(BoardUpdate, ReadBackSkipsTheBlocksTheWriterSkipped) {
    if (BoardLayout().FlashType != FLASH_NAND) {
        GTEST_SKIP() << "only NAND keeps bad blocks";
    }
    const Region target = PackageTarget(SLOT_PROGRAM);
    BoardRun run({SLOT_PROGRAM}, {"--bad-block", target.Device.substr(5) + ":0"});
    run.MakeLocal();
    RunResult r = run.Update({"program", "-w"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = run.rec.Read("/var/log/update.log");
    EXPECT_FALSE(Contains(log, "read-back of")) << log;
    EXPECT_TRUE(Contains(log, "read-back skips bad block at 0x00000000")) << log;
    EXPECT_EQ(LastStatus(run.rec).State, "done");
}

// What a program reading the status file sees over a whole update handed to the package's
// tool: the states in their order, each step's bytes only ever growing, each step
// finished, and every document whole.
TEST(BoardUpdate, StatusFileFollowsTheWholeUpdate) {
    const std::vector<int> slots = AllUpdateSlots();
    BoardRun run(slots);
    run.MakeLocal();
    RunResult r = run.rec.Run(WithProgressRecord({"update", "-local", "/mnt/pkg", "all"}));
    ASSERT_EQ(r.status, 143) << r.out << r.err;
    const std::vector<StatusDoc> docs = SeenStatus(run.rec);
    ASSERT_FALSE(docs.empty());
    const std::vector<std::string> order = {"checking", "writing", "done", "rebooting"};
    size_t rank = 0;
    std::vector<std::string> images;
    const StatusDoc* previous = nullptr;
    for (const StatusDoc& d : docs) {
        const auto at = std::find(order.begin(), order.end(), d.State);
        ASSERT_NE(at, order.end()) << d.State;
        ASSERT_GE(static_cast<size_t>(at - order.begin()), rank)
            << d.State << " after " << order[rank];
        rank = static_cast<size_t>(at - order.begin());
        EXPECT_LE(d.Done, d.Total) << d.Image << " " << d.Phase;
        const bool sameStep = previous != nullptr && previous->Image == d.Image &&
                              previous->Device == d.Device && previous->Attempt == d.Attempt &&
                              previous->Phase == d.Phase;
        if (sameStep) {
            EXPECT_GE(d.Done, previous->Done) << d.Image << " " << d.Phase;
        }
        if (!d.Image.empty() && (images.empty() || images.back() != d.Image)) {
            images.push_back(d.Image);
        }
        previous = &d;
    }
    EXPECT_EQ(docs.back().State, "rebooting");
    EXPECT_EQ(docs.back().Progress, 100);
    // The progress is the progress file's, value for value, once the run has published one.
    std::vector<int> shown;
    for (const StatusDoc& d : docs) {
        if ((!shown.empty() || d.Progress != 0) && (shown.empty() || shown.back() != d.Progress)) {
            shown.push_back(d.Progress);
        }
    }
    std::vector<int> published = SeenProgress(run.rec);
    published.erase(std::unique(published.begin(), published.end()), published.end());
    EXPECT_EQ(shown, published);
    EXPECT_EQ(images.size(), slots.size()) << r.out;
    // Every step's read-back (or flashcp's verify) reaches the image's end.
    for (const std::string& image : images) {
        const bool verified = std::any_of(docs.begin(), docs.end(), [&](const StatusDoc& d) {
            return d.Image == image && d.Phase == "verifying" && d.Done == d.Total && d.Total > 0;
        });
        EXPECT_TRUE(verified) << image;
    }
}

TEST(BoardUpdate, DamagedPackageChangesNoFlash) {
    BoardRun run(AllUpdateSlots());
    run.MakeLocal();
    const std::string path = run.rec.Dir() + "/mnt/pkg/Program.bin";
    std::string bytes = testcommon::ReadFile(path);
    bytes[bytes.size() / 2] ^= 0x20;  // inside an image, past the tables
    std::ofstream(path, std::ios::binary) << bytes;
    RunResult r = run.Update({"all"});
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "update check crc failed.\n")) << r.out;
    EXPECT_EQ(run.Changed(), std::vector<std::string>{});
}

}  // namespace
