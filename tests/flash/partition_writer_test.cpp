// The partition writer on the recorder's flash: which command runs for each technology,
// role and root file system, the retries, and what a failure leaves alone.
#include "flash/partition_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "flash/writer_fixture.h"

namespace {

// With this command line UPDATE_WriteFlash treats NAND as a UBI system: mtd1 is written by
// nandwrite_mboot, and the config partition mtd3 is emptied as a directory instead of being
// erased.
const std::string kUbiCmdline =
    "mem=512M console=ttyAMA0,115200 ubi.mtd=5 root=ubi0:rootfs rootfstype=ubifs";
// A yaffs2 root makes UPDATE_WriteFlash pass -o instead of -p to nandwrite for mtd5 and mtd6.
const std::string kYaffs2Cmdline = "mem=512M root=/dev/mtdblock5 rootfstype=yaffs2";
const std::string kJffs2Cmdline = "mem=512M root=/dev/mtdblock5 rootfstype=jffs2";
// Used with a NAND partition to show that the boot loader writer depends on the root file system:
// with this one mtd1 gets plain nandwrite -p.
const std::string kExt4Cmdline = "mem=512M root=/dev/mmcblk0p8 rootfstype=ext4";
constexpr uint32_t kLength = 5000;  // not a whole page: the NAND writer pads it
// Not zero, so a writer that ignored the offset would put the wrong bytes on flash. The region
// runs from byte 2048 up to, but not including, byte 7048 of the file.
constexpr uint32_t kFileOffset = 2048;

class PartitionWriter : public WriterTest {
  protected:
    // Sets what the writers see of the running system. The command line is replaced on each call,
    // but the UBI mount line is appended and a later call with false does not remove it. Within
    // one test, cases with ubiRuntime set therefore have to come last.
    static void System(const std::string& cmdline, bool ubiRuntime) {
        testcommon::WriteFile("/proc/cmdline", cmdline + "\n");
        if (ubiRuntime) {
            std::ofstream("/proc/mounts", std::ios::app) << "ubi1_0 /var/runtime ubifs rw 0 0\n";
        }
    }

    // The flash of `device` starts with the image region, padded with 0xff to its page.
    static void ExpectWritten(const std::string& device, const std::vector<unsigned char>& image) {
        int err = 0;
        auto dev = flashmodel::Device::open(device, &err);
        ASSERT_TRUE(dev) << device;
        std::vector<unsigned char> head(3 * sim_test_support::PAGE);
        dev->read(0, head.data(), head.size());
        EXPECT_TRUE(std::equal(image.begin() + kFileOffset, image.begin() + kFileOffset + kLength,
                               head.begin()))
            << device;
        EXPECT_TRUE(std::all_of(head.begin() + kLength, head.end(), [](unsigned char b) {
            return b == 0xff;
        })) << device;
    }
};

using Writer = int (*)(const char*, const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// Runs both writers over combinations of partition and root file system and checks the exact
// commands, the console announcement and the flash. The partitions are not reset between cases, so
// a later case writes over what an earlier one left and depends on its own erase.
TEST_F(PartitionWriter, NandCommandByRoleAndRootFileSystem) {
    // The 100 bytes after the region are there to be left out: they must not reach the flash.
    std::string file = Image(kFileOffset + kLength + 100);
    std::vector<unsigned char> image = testcommon::ReadBytes(file);
    const std::string region = " -g 2048 -l 5000 -m " + file;
    struct Case {
        Writer writer;
        std::string cmdline;
        bool ubiRuntime;
        const char* device;
        std::vector<std::string> commands;  // logged between "Begin" and "Write flash over."
        const char* console;                // the announcement, or ""
        // False for the config cases, which stop after the erase, so there is no image on the
        // flash to compare.
        bool writes;
    } cases[] = {
        {UPDATE_WriteFlash,
         kUbiCmdline,
         false,
         "/dev/mtd4",
         {"/tmp/busybox flash_eraseall /dev/mtd4", "/usr/sbin/nandwrite -p /dev/mtd4" + region},
         "",
         true},
        {UPDATE_WriteFlash,
         kUbiCmdline,
         false,
         "/dev/mtd1",
         {"/tmp/busybox flash_eraseall /dev/mtd1", "/usr/sbin/nandwrite_mboot" + region},
         "MTD_BOOTLOAD\n",
         true},
        {UPDATE_WriteFlash,
         kExt4Cmdline,
         false,
         "/dev/mtd1",
         {"/tmp/busybox flash_eraseall /dev/mtd1", "/usr/sbin/nandwrite -p /dev/mtd1" + region},
         "",
         true},
        {UPDATE_WriteFlash,
         kYaffs2Cmdline,
         false,
         "/dev/mtd5",
         {"/tmp/busybox flash_eraseall /dev/mtd5", "/usr/sbin/nandwrite -o /dev/mtd5" + region},
         "MTD_PROGRAM\n",
         true},
        {UPDATE_WriteFlash,
         kYaffs2Cmdline,
         false,
         "/dev/mtd6",
         {"/tmp/busybox flash_eraseall /dev/mtd6", "/usr/sbin/nandwrite -o /dev/mtd6" + region},
         "MTD_PROGRAM\n",
         true},
        {UPDATE_WriteFlash,
         kJffs2Cmdline,
         false,
         "/dev/mtd5",
         {"/tmp/busybox flash_eraseall /dev/mtd5", "/usr/sbin/nandwrite -p /dev/mtd5" + region},
         "",
         true},
        {UPDATE_WriteFlash,
         kJffs2Cmdline,
         false,
         "/dev/mtd3",
         {"/tmp/busybox flash_eraseall /dev/mtd3"},
         "",
         false},
        {UPDATE_WriteFlashImage,
         kUbiCmdline,
         false,
         "/dev/mtd4",
         {"/bin/busybox flash_eraseall /dev/mtd4", "/usr/sbin/nandwrite -p /dev/mtd4" + region},
         "",
         true},
        // The single-image writer takes program and ActiveX for yaffs2 images, never
        // writes the boot loader with the boot writer, and always erases config.
        {UPDATE_WriteFlashImage,
         kUbiCmdline,
         false,
         "/dev/mtd5",
         {"/bin/busybox flash_eraseall /dev/mtd5", "/usr/sbin/nandwrite -o /dev/mtd5" + region},
         "",
         true},
        {UPDATE_WriteFlashImage,
         kUbiCmdline,
         false,
         "/dev/mtd1",
         {"/bin/busybox flash_eraseall /dev/mtd1", "/usr/sbin/nandwrite -p /dev/mtd1" + region},
         "",
         true},
        {UPDATE_WriteFlashImage,
         kUbiCmdline,
         true,
         "/dev/mtd3",
         {"/bin/busybox flash_eraseall /dev/mtd3"},
         "",
         false},
    };
    // The last command names the case in a failure message, since it differs more between cases
    // than the erase does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back());
        System(c.cmdline, c.ubiRuntime);
        ::truncate("/var/log/update.log", 0);
        // Capturing covers just the writer call, so the announcement checked below cannot come
        // from another case.
        testing::internal::CaptureStdout();
        int ret =
            c.writer(c.device, file.c_str(), 0x800000, FLASH_NAND, kFileOffset, kLength, 0xcc0000);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ret, 0);

        // The whole log is compared, not searched, so an extra, missing or reordered command fails
        // the case. This relies on the log having been emptied just before the call.
        std::vector<std::string> expected = {std::string("Begin write flash, mtd:") + c.device};
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        expected.push_back("Write flash over.");
        EXPECT_EQ(LogLines(), expected);
        // Both sides are booleans: an MTD_ announcement is absent exactly when the case expects
        // none. For mtd4 both are true; for mtd1 on UBI both are false, and the next check looks
        // for the exact text.
        EXPECT_EQ(console.find("MTD_") == std::string::npos, *c.console == '\0') << console;
        if (*c.console != '\0') {
            EXPECT_NE(console.find(c.console), std::string::npos) << console;
        }
        if (c.writes) {
            ExpectWritten(c.device, image);
        }
    }
    // Three cases write mtd5, with -o, -p and -o again. No refused write on it means that the
    // erase in each case came before its write and took effect.
    flashmodel::Counters n{};
    flashmodel::Device::open("/dev/mtd5", nullptr)->counters(&n);
    EXPECT_EQ(n.refused_writes, 0u);
}

// Either condition alone is enough: a UBI root with nothing mounted, or a jffs2 root with a ubifs
// mounted on /var/runtime. The same jffs2 root without that mount erases mtd3 in the test above.
TEST_F(PartitionWriter, NandConfigOnUbiOnlyEmptiesTheMountedDirectory) {
    struct Case {
        std::string cmdline;
        bool ubiRuntime;
    } cases[] = {{kUbiCmdline, false}, {kJffs2Cmdline, true}};
    // No device path equals the empty string, so this digest covers mtd0 to mtd11 without
    // exception.
    std::vector<uint64_t> before = Devices("");
    for (const Case& c : cases) {
        System(c.cmdline, c.ubiRuntime);
        // Created again for each case, because the previous run has deleted it.
        testcommon::WriteFile("/var/runtime/settings.xml", "x");
        ::truncate("/var/log/update.log", 0);
        EXPECT_EQ(UPDATE_WriteFlash("/dev/mtd3", "/tmp/none", 0xa00000, FLASH_NAND, 0, 0, 0), 0);
        // The function returns 0 right after emptying the directory, so the log has no "Write
        // flash over." line.
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"Begin write flash, mtd:/dev/mtd3",
                                                        "rm -rf /var/runtime/*."}));
        EXPECT_NE(::access("/var/runtime/settings.xml", F_OK), 0);
    }
    EXPECT_EQ(Devices(""), before);
}

TEST_F(PartitionWriter, NandRetriesTheWriteTenTimes) {
    std::string file = Image(kFileOffset + kLength);
    struct Case {
        int failures;  // 0: every attempt fails
        int result;
        unsigned pauses;
    } cases[] = {{2, 0, 2}, {0, -1, 9}};
    for (const Case& c : cases) {
        std::vector<uint64_t> before = Devices("/dev/mtd4");
        testcommon::WriteFile("/.sim/fail/nandwrite",
                              "status=1 count=" + std::to_string(c.failures) + "\n");
        ::truncate("/var/log/update.log", 0);
        pauses = 0;
        EXPECT_EQ(UPDATE_WriteFlash("/dev/mtd4", file.c_str(), 0x800000, FLASH_NAND, kFileOffset,
                                    kLength, 0xcc0000),
                  c.result);
        std::vector<std::string> log = LogLines();
        int attempts = c.failures != 0 ? c.failures : 10;
        for (int i = 0; i < attempts; ++i) {
            EXPECT_TRUE(Has(log, "NAND flash write failed[" + std::to_string(i) + "]."));
        }
        EXPECT_FALSE(Has(log, "NAND flash write failed[" + std::to_string(attempts) + "]."));
        // A page takes one program per erase: every attempt starts with the erase.
        EXPECT_EQ(std::count(log.begin(), log.end(), "/tmp/busybox flash_eraseall /dev/mtd4"),
                  c.failures != 0 ? attempts + 1 : attempts);
        EXPECT_EQ(Has(log, "NAND flash write final failed."), c.result != 0);
        EXPECT_EQ(Has(log, "Write flash over."), c.result == 0);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(Devices("/dev/mtd4"), before);
        ::unlink("/.sim/fail/nandwrite");
    }
}

// An erase failure returns 1, unlike the -1 of a write that has used up its retries.
TEST_F(PartitionWriter, NandEraseFailureStopsBeforeTheWrite) {
    std::string file = Image(kFileOffset + kLength);
    flashmodel::Faults faults;
    // Block 2 is past the start of mtd4, so the erase fails partway through the partition.
    faults.erase_fail_blocks = {2};
    flashmodel::Device::open("/dev/mtd4", nullptr)->set_faults(faults);
    std::vector<uint64_t> before = Devices("/dev/mtd4");
    testing::internal::CaptureStdout();
    int ret = UPDATE_WriteFlash("/dev/mtd4", file.c_str(), 0x800000, FLASH_NAND, kFileOffset,
                                kLength, 0xcc0000);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, 1);
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "Erase flash failed, err=1"));
    EXPECT_TRUE(Has(log, "Erase flash failed."));
    // The line with the error number belongs in the log file only, not on the console.
    EXPECT_EQ(console.find("err=1"), std::string::npos);
    // SetUp removed the call record, so an empty list means that no nandwrite was started after
    // the failed erase.
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_EQ(Devices("/dev/mtd4"), before);
}

// UPDATE_WriteFlash addresses NOR through /dev/mtd0 and adds the partition's place on the chip:
// 0x270000 becomes -o 2555904 in the command.
TEST_F(PartitionWriter, NorWritesThroughTheWholeChipAndRetries) {
    LayOutBoard(3);
    // The package's tool fails twice before it works.
    ::unlink("/tmp/busybox");
    // The link made in SetUp must be gone before this write, which could otherwise go through it
    // into the built tool that the script runs. The script reads the count before raising it: runs
    // 0 and 1 exit with 3, and run 2 hands its arguments to the real tool.
    testcommon::WriteFile("/tmp/busybox",
                          "#!/bin/sh\nn=$(cat /tmp/attempts 2>/dev/null || echo 0)\n"
                          "echo $((n + 1)) >/tmp/attempts\n[ \"$n\" -ge 2 ] || exit 3\nexec " +
                              std::string(BUILD_DIR) + "/bin/update \"$@\"\n");
    ::chmod("/tmp/busybox", 0755);
    std::string file = Image(kFileOffset + kLength);
    std::vector<unsigned char> image = testcommon::ReadBytes(file);

    EXPECT_EQ(UPDATE_WriteFlash("/dev/mtd4", file.c_str(), 0x300000, FLASH_NOR, kFileOffset,
                                kLength, 0x270000),
              0);
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "/tmp/busybox flashcp -g 2048 -l 5000 -o 2555904 " + file + " /dev/mtd0"));
    EXPECT_TRUE(Has(log, "NOR flash write failed[0] error [3]"));
    EXPECT_TRUE(Has(log, "NOR flash write failed[1] error [3]"));
    EXPECT_FALSE(Has(log, "NOR flash write failed[2] error [3]"));
    EXPECT_EQ(pauses, 2u);
    std::vector<unsigned char> chip(kLength);
    // Read at the chip offset, because the command wrote to mtd0 and not to mtd4.
    flashmodel::Device::open("/dev/mtd0", nullptr)->read(0x270000, chip.data(), kLength);
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), image.begin() + kFileOffset));
}

TEST_F(PartitionWriter, NorCommandsOfBothWriters) {
    LayOutBoard(3);
    std::string file = Image(kLength);
    std::vector<unsigned char> image = testcommon::ReadBytes(file);
    struct Case {
        Writer writer;
        const char* device;
        std::string command;
    } cases[] = {
        {UPDATE_WriteFlash, "/dev/mtd3", "/tmp/busybox flash_eraseall /dev/mtd3"},
        {UPDATE_WriteFlashImage, "/dev/mtd3", "/bin/busybox flash_eraseall /dev/mtd3"},
        // The partition's own device starts at the partition: the image goes to 0.
        {UPDATE_WriteFlashImage, "/dev/mtd4",
         "/bin/busybox flashcp -g 0 -l 5000 -o 0 " + file + " /dev/mtd4"},
    };
    // All cases get the same flash offset, 0x270000. UPDATE_WriteFlashImage does not use it for
    // mtd4, as its command shows -o 0.
    for (const Case& c : cases) {
        ::truncate("/var/log/update.log", 0);
        EXPECT_EQ(c.writer(c.device, file.c_str(), 0x300000, FLASH_NOR, 0, kLength, 0x270000), 0);
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{std::string("Begin write flash, mtd:") + c.device,
                                            c.command, "Write flash over."}));
    }
    std::vector<unsigned char> kernel(kLength);
    flashmodel::Device::open("/dev/mtd4", nullptr)->read(0, kernel.data(), kLength);
    EXPECT_TRUE(kernel == image);
    flashmodel::Counters n{};
    flashmodel::Device::open("/dev/mtd3", nullptr)->counters(&n);
    // Both writers erased mtd3 once, and each erase covers all 29 blocks of the partition.
    EXPECT_EQ(n.blocks_erased, 2u * 29);
}

TEST_F(PartitionWriter, NorFinalFailureLeavesTheOtherPartitionsAlone) {
    LayOutBoard(3);
    flashmodel::Faults faults;
    // Block 39 of the chip, where the region at 0x270000 begins with 64 KiB blocks, so every
    // attempt fails on its first erase.
    faults.erase_fail_blocks = {0x270000 / 0x10000};
    flashmodel::Device::open("/dev/mtd0", nullptr)->set_faults(faults);
    std::string file = Image(kLength);
    std::vector<uint64_t> before = Devices("/dev/mtd0");
    EXPECT_EQ(
        UPDATE_WriteFlash("/dev/mtd4", file.c_str(), 0x300000, FLASH_NOR, 0, kLength, 0x270000),
        -1);
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "NOR flash write failed[9] error [1]"));
    EXPECT_TRUE(Has(log, "NOR flash write final failed."));
    // Ten attempts, numbered 0 to 9, have nine pauses between them.
    EXPECT_EQ(pauses, 9u);
    EXPECT_EQ(Devices("/dev/mtd0"), before);
}

// Through /dev/mtd0 only the writer knows where the partition ends: an absent image
// (length 0, which flashcp takes as the whole file) and one longer than its partition
// are refused before the chip is touched.
TEST_F(PartitionWriter, NorRegionThatDoesNotFitItsPartitionIsNotWritten) {
    LayOutBoard(3);
    // One byte longer than the larger length tried below, so the file can supply that length and
    // only the partition's size of 0x300000 (3145728) bytes rules it out.
    std::string file = Image(0x300000 + 2);
    std::vector<uint64_t> before = Devices("/dev/mtd0");
    for (uint32_t length : {0u, 0x300001u}) {
        SCOPED_TRACE(length);
        ::truncate("/var/log/update.log", 0);
        EXPECT_EQ(
            UPDATE_WriteFlash("/dev/mtd4", file.c_str(), 0x300000, FLASH_NOR, 0, length, 0x270000),
            -1);
        EXPECT_TRUE(Has(LogLines(), "image of " + std::to_string(length) +
                                        " bytes does not fit /dev/mtd4 (3145728 bytes), not "
                                        "written"));
    }
    // A region that does not fit is refused at once, without going through the retries.
    EXPECT_EQ(pauses, 0u);
    EXPECT_EQ(Devices("/dev/mtd0"), before);
}

// Both writers pass mmcwrite the file offset, length, flash offset and partition size in
// hexadecimal; 0x1388 is the 5000 bytes of kLength. UPDATE_WriteFlashImage also names ext4 and
// uses a different log prefix.
TEST_F(PartitionWriter, EmmcCommands) {
    LayOutBoard(11);
    // The space in the name shows why the command quotes the path: unquoted, the shell would split
    // it into two arguments.
    std::string file = Image(kLength, "my image.bin");
    std::vector<unsigned char> image = testcommon::ReadBytes(file);
    struct Case {
        Writer writer;
        const char* device;
        uint32_t flashOffset;
        const char* prefix;
        std::string shellLine;
    } cases[] = {
        {UPDATE_WriteFlash, "/dev/mmcblk0p7", 0xcc0000,
         "update CMD :", "mmcwrite '" + file + "' 0x0 0x1388 0xcc0000 0x800000"},
        {UPDATE_WriteFlashImage, "/dev/mmcblk0p8", 0x14c0000, "update CMD is ",
         "mmcwrite '" + file + "' ext4 0x0 0x1388 0x14c0000 0x800000"},
    };
    for (const Case& c : cases) {
        ::truncate("/var/log/update.log", 0);
        uint32_t flashOffset = c.flashOffset;
        EXPECT_EQ(c.writer(c.device, file.c_str(), 0x800000, FLASH_EMMC, 0, kLength, flashOffset),
                  0);
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{std::string("Begin write flash, mtd:") + c.device,
                                            c.prefix + c.shellLine, "Write flash over."}));
        // The case names a partition device, but the data is looked for on the whole device at the
        // flash offset, which is where the command puts it.
        EXPECT_TRUE(ReadAt("/dev/mmcblk0", flashOffset, kLength) == image);
    }
    // Only one failure is set up, so a second attempt would succeed. The -1 shows that eMMC writes
    // are not retried, unlike those on NAND and NOR.
    testcommon::WriteFile("/.sim/fail/mmcwrite", "status=1 count=1\n");
    EXPECT_EQ(UPDATE_WriteFlash("/dev/mmcblk0p7", file.c_str(), 0x800000, FLASH_EMMC, 0, kLength,
                                0xcc0000),
              -1);
    EXPECT_TRUE(Has(LogLines(), "update /dev/mmcblk0p7 failed!"));
}

TEST_F(PartitionWriter, EmmcConfigIsEmptiedWhenMountedAndReformattedOtherwise) {
    LayOutBoard(11);
    // Filled with a byte other than zero, so the zeros found at the end can only come from the
    // format.
    testcommon::WriteFile("/dev/mmcblk0p6", std::string(8192, 'c'));
    testcommon::WriteFile("/var/runtime/settings.xml", "x");
    // Kept so that the second half can take the mount away again by restoring the table.
    std::vector<unsigned char> mounts = testcommon::ReadBytes("/proc/mounts");
    std::string saved(mounts.begin(), mounts.end());
    std::ofstream("/proc/mounts", std::ios::app) << "/dev/mmcblk0p6 /var/runtime ext4 rw 0 0\n";
    EXPECT_EQ(UPDATE_WriteFlash("/dev/mmcblk0p6", "/tmp/none", 0xa00000, FLASH_EMMC, 0, 0, 0), 0);
    EXPECT_NE(::access("/var/runtime/settings.xml", F_OK), 0);
    // No mkfs.ext4 while the partition is mounted: the files are deleted and the file system
    // stays.
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // Not mounted: unmount, format and mount again.
    testcommon::WriteFile("/proc/mounts", saved);
    UPDATE_WriteFlashImage("/dev/mmcblk0p6", "/tmp/none", 0xa00000, FLASH_EMMC, 0, 0, 0);
    // The first run recorded nothing, so this one entry belongs to the second run.
    EXPECT_EQ(Calls(), std::vector<std::string>{"mkfs.ext4 /dev/mmcblk0p6 -F"});
    std::vector<unsigned char> config = testcommon::ReadBytes("/dev/mmcblk0p6");
    EXPECT_TRUE(
        std::all_of(config.begin(), config.begin() + 4096, [](unsigned char b) { return b == 0; }));
}

// On this board mtd9 is updated as a UBI volume: ubiupdatevol takes the place of the erase and
// nandwrite, with the file offset as --skip and the length as -s.
TEST_F(PartitionWriter, TvconfigOnUbiAsksTheBootEnvironmentToSynchronise) {
    // Key 6 has the TV configuration volume; key 7 has none, so its writes never get here.
    ASSERT_EQ(UPDATE_SelectBoardLayout(6, &ActiveLayout), 0);
    std::string file = Image(kFileOffset + kLength);
    std::vector<unsigned char> image = testcommon::ReadBytes(file);
    EXPECT_EQ(UPDATE_WriteFlash("/dev/mtd9", file.c_str(), 0xa00000, FLASH_NAND, kFileOffset,
                                kLength, 0x6980000),
              0);
    EXPECT_EQ(Calls(),
              std::vector<std::string>{"ubiupdatevol /dev/ubi0_0 --skip 2048 -s 5000 " + file});
    std::vector<unsigned char> volume = testcommon::ReadBytes("/dev/ubi0_0");
    // Compared over the volume's own length, which must not exceed the 5000 bytes that the image
    // holds after the offset.
    EXPECT_TRUE(std::equal(volume.begin(), volume.end(), image.begin() + kFileOffset));
    std::vector<unsigned char> nvram = testcommon::ReadBytes("/dev/hal_nvram");
    // The line break is part of the search, so a longer value that merely starts with 1 would not
    // match.
    EXPECT_NE(std::string(nvram.begin(), nvram.end()).find("sync_mmap=1\n"), std::string::npos);
}

}  // namespace
