// The rewrite of the two environment copies on the recorder's /dev/mtd2 and /dev/mtd7
// (flash-model NAND devices of 0x80000 bytes, 128 KiB erase blocks).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bootenv/bootenv_files.h"
#include "bootenv/env_store.h"
#include "flash_device.h"
#include "shared/recorded_versions.h"
#include "support/crc.h"

namespace {

using namespace std::string_literals;
using bootenv_files::Console;
using Bytes = std::vector<unsigned char>;

constexpr uint32_t kLarge = 0x80000;
constexpr uint32_t kSmall = 0x20000;
const std::string kMain = "/dev/mtd2";
const std::string kBackup = "/dev/mtd7";
const char* kSmallImage = "B1022P15L03C00107";  // a boot loader reading 128 KiB blocks
const char* kLargeImage = "B1021P99L03C00107";  // one reading 512 KiB blocks

flashmodel::Geometry Nand(uint64_t size) {
    flashmodel::Geometry g;
    g.type = flashmodel::FlashType::Nand;
    g.size = size;
    // A kLarge device therefore has four erase blocks and a kSmall one has a single block.
    g.erasesize = 0x20000;
    g.writesize = 2048;
    return g;
}

uint32_t Le32(const Bytes& b) {
    // The top byte is cast before the shift because 0x80 or more would otherwise move into the
    // sign bit of an int. The caller makes sure that four bytes exist.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool CrcRight(const Bytes& b, uint32_t size) {
    // The first four bytes hold the CRC of the rest of the block: for kSmall it covers bytes 4 to
    // 0x1FFFF. The length test comes first so that neither read can pass the end.
    return b.size() >= size && Le32(b) == UPDATE_Crc32(0, b.data() + 4, size - 4);
}

bool SameData(const Bytes& a, const Bytes& b, uint32_t size) {
    // Skips the CRC field, which differs between block sizes even when the data is the same.
    return std::memcmp(a.data() + 4, b.data() + 4, size - 4) == 0;
}

// Right for either generation's block size, with the data of `env` over that size.
bool RightForEither(const Bytes& b, const Bytes& env) {
    // Data is compared only over the size whose CRC matched, so a copy sealed for 128 KiB passes
    // whatever lies beyond 0x20000.
    for (uint32_t size : {kSmall, kLarge}) {
        if (CrcRight(b, size) && SameData(b, env, size)) {
            return true;
        }
    }
    return false;
}

// A device's worth of environment: variables, zeros, and a marker near the end of each
// 128 KiB block so that a cut or a shift shows. The CRC is right for `size`.
Bytes Environment(const std::string& vars, uint32_t size) {
    // The buffer fills the whole device even when `size` is smaller, so the bytes past the sealed
    // block are known as well.
    Bytes b(kLarge, 0);
    std::memcpy(b.data() + 4, vars.data(), vars.size());
    // The markers fall at 0x1FFF8, 0x3FFF8, 0x5FFF8 and 0x7FFF8 with the values 0xA0 to 0xA3, so a
    // block that ends up in another's place no longer matches.
    for (uint32_t at = kSmall - 8; at < kLarge; at += kSmall) {
        b[at] = static_cast<unsigned char>(0xA0 + at / kSmall);
    }
    // Computed last, since the variables and those markers inside `size` are part of what it
    // covers.
    const uint32_t crc = UPDATE_Crc32(0, b.data() + 4, size - 4);
    std::memcpy(b.data(), &crc, 4);  // little-endian host
    return b;
}

// Runs update_nvram_UpdateEnvCrc against model devices. A case loads both copies, may arm faults,
// rewrites, then inspects the result through Dump and Counted. The state lives in the device files
// and in the global ImagePubVersion, not in the fixture, so every case must load both copies
// afresh.
class EnvStore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bootenv_files::InsideRecorder()) {
            // Skipping in SetUp also keeps the test body from running, so no /dev file is touched
            // outside a recorder.
            GTEST_SKIP() << "runs only inside a simulated recorder";
        }
    }

    // Creates the device anew and fills it; bytes beyond `size` are cut off. The tests expect
    // exactly one erase call after one rewrite, so they rely on create and load leaving the
    // counters at zero. A failed ASSERT returns from this helper only, not from the calling test.
    static void Load(const std::string& path, const Bytes& bytes, uint64_t size = kLarge) {
        std::string why;
        ASSERT_EQ(flashmodel::Device::create(path, Nand(size), &why), 0) << why;
        int err = 0;
        auto device = flashmodel::Device::open(path, &err);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->load(0, bytes.data(), std::min<uint64_t>(bytes.size(), size)), 0);
    }
    static Bytes Dump(const std::string& path) {
        int err = 0;
        auto device = flashmodel::Device::open(path, &err);
        // Whatever the read does not fill stays zero, so a 0x20000-byte device still yields kLarge
        // bytes with a zero tail.
        Bytes b(kLarge, 0);
        if (device == nullptr || device->read(0, b.data(), b.size()) < 0) {
            // ADD_FAILURE rather than ASSERT, because the ASSERT macros work only in functions
            // returning void.
            ADD_FAILURE() << "cannot read " << path;
        }
        return b;
    }
    static flashmodel::Counters Counted(const std::string& path) {
        int err = 0;
        auto device = flashmodel::Device::open(path, &err);
        // A device that cannot be opened gives the initial counters without a failure, so callers
        // ask only about devices that exist.
        flashmodel::Counters c;
        if (device != nullptr) {
            device->counters(&c);
        }
        return c;
    }
    // Replaces the fault settings of a device. The handle closes on return, so the faults must
    // stay with the device for a later open to meet them; default Faults disarm it.
    static void Arm(const std::string& path, const flashmodel::Faults& faults) {
        int err = 0;
        auto device = flashmodel::Device::open(path, &err);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->set_faults(faults), 0);
    }
    static int Rewrite(const char* imageVersion, std::string* said = nullptr) {
        // The function under test takes no arguments; the version in this global decides which
        // block size it seals for, so it has to be set before the call.
        std::strcpy(ImagePubVersion, imageVersion);
        int result = 0;
        std::string text = Console([&] { result = update_nvram_UpdateEnvCrc(); });
        if (said != nullptr) {
            *said = text;
        }
        return result;
    }
};

// Both copies get CRCs for the new size over their own, unchanged data; what lies past
// the new block stays as it was.
TEST_F(EnvStore, RewritesBothCopiesForTheNewSize) {
    const struct {
        const char* what;
        uint32_t oldSize;
        const char* image;
        uint32_t newSize;
    } cases[] = {
        {"512 KiB to 128 KiB", kLarge, kSmallImage, kSmall},
        {"128 KiB to 512 KiB", kSmall, kLargeImage, kLarge},
        {"already right", kSmall, kSmallImage, kSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The s suffix keeps the embedded zero byte; built from a plain char pointer, the string
        // would end after bootdelay=1.
        const Bytes main = Environment("bootdelay=1\0bootcmd=run main"s, c.oldSize);
        const Bytes backup = Environment("bootdelay=3\0bootcmd=run backup"s, c.oldSize);
        Load(kMain, main);
        Load(kBackup, backup);
        std::string said;
        ASSERT_EQ(Rewrite(c.image, &said), 0) << said;
        EXPECT_EQ(said, "");
        const struct {
            const std::string& path;
            const Bytes& before;
        } copies[] = {{kMain, main}, {kBackup, backup}};
        for (const auto& copy : copies) {
            SCOPED_TRACE(copy.path);
            const Bytes after = Dump(copy.path);
            EXPECT_TRUE(CrcRight(after, c.newSize));
            EXPECT_TRUE(SameData(after, copy.before, c.newSize));
            // For a new size of 128 KiB this compares the remaining 0x60000 bytes; for 512 KiB the
            // range is empty and the check holds trivially.
            EXPECT_TRUE(std::equal(after.begin() + c.newSize, after.end(),
                                   copy.before.begin() + c.newSize));
            // With an unchanged size even the CRC field must come back the same, although the
            // erase counts below show that the copy is still rewritten.
            if (c.oldSize == c.newSize) {
                EXPECT_EQ(after, copy.before);
            }
            const flashmodel::Counters n = Counted(copy.path);
            EXPECT_EQ(n.erase_calls, 1u);
            // kSmall equals one erase block, so this is 4 blocks for the large size and 1 for the
            // small: a rewrite for 128 KiB must not erase the blocks behind it.
            EXPECT_EQ(n.blocks_erased, c.newSize / kSmall);
            EXPECT_EQ(n.refused_writes, 0u);
        }
    }
}

// A copy that lost its CRC takes the other copy's data; when neither carries a right
// CRC (blank flash) each is sealed over what it holds.
TEST_F(EnvStore, CopyWithoutARightCrc) {
    const Bytes env = Environment("bootdelay=1\0bootcmd=run it"s, kLarge);
    Bytes broken = env;
    // One flipped bit is enough to break the CRC over the large block. Byte 100 also lies inside
    // the first 128 KiB, so resealing the broken data instead of taking the other copy's would
    // fail SameData.
    broken[100] ^= 0x01;
    const Bytes blank(kLarge, 0xFF);
    const struct {
        const char* what;
        const Bytes &main, &backup;
        // What each copy must hold afterwards, compared over kSmall because the rewrite is for the
        // small image.
        const Bytes &mainData, &backupData;
        const char* says;
    } cases[] = {
        {"main broken", broken, env, env, env,
         "Env CRC is wrong, its data taken from the BakEnv copy\n"},
        {"backup blank", env, blank, env, env,
         "BakEnv CRC is wrong, its data taken from the Env copy\n"},
        {"both blank", blank, blank, blank, blank, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(kMain, c.main);
        Load(kBackup, c.backup);
        std::string said;
        ASSERT_EQ(Rewrite(kSmallImage, &said), 0);
        EXPECT_EQ(said, c.says);
        const Bytes main = Dump(kMain);
        const Bytes backup = Dump(kBackup);
        EXPECT_TRUE(CrcRight(main, kSmall) && SameData(main, c.mainData, kSmall));
        EXPECT_TRUE(CrcRight(backup, kSmall) && SameData(backup, c.backupData, kSmall));
    }
}

// Every failure says why, ends with -1 and leaves at least one copy right for its old
// size with its data; nothing before the first erase touches either device.
TEST_F(EnvStore, FailuresKeepOneCopyRight) {
    enum Setup {
        kNoMain,
        kNoBackup,
        kShortMain,
        kShortBackup,
        kEraseMain,
        kEraseBackup,
        kWriteMain,
        kWriteBackup
    };
    const struct {
        const char* what;
        Setup setup;
        std::string says;
        // The expected counts pin the order of work: both copies are opened and read before the
        // first erase, and main is finished before the backup is erased. A main failure therefore
        // leaves the backup at 0, while a backup failure shows 1 and 1.
        uint64_t mainErases, backupErases;
    } cases[] = {
        {"no main device", kNoMain, "Failed to open /dev/mtd2\n", 0, 0},
        {"no backup device", kNoBackup, "Failed to open /dev/mtd7\n", 0, 0},
        {"main device shorter than the block", kShortMain,
         "Env Failed to read flash: the device holds 0x20000 of 0x80000 bytes\n", 0, 0},
        {"backup device shorter than the block", kShortBackup,
         "BakEnv Failed to read flash: the device holds 0x20000 of 0x80000 bytes\n", 0, 0},
        {"main erase fails", kEraseMain,
         "Env Failed to erase flash stFhEraseInfo (0x0, 0x80000), lRet=-1\n", 1, 0},
        {"backup erase fails", kEraseBackup,
         "BakEnv Failed to erase flash stFhEraseInfo (0x0, 0x80000), lRet=-1\n", 1, 1},
        {"main write fails", kWriteMain, "Env Failed to write flash\n", 1, 0},
        {"backup write fails", kWriteBackup, "Failed to wirte bakenv", 1, 1},
    };
    // Sealed for the small size and rewritten for the large one, so a device of only 0x20000 bytes
    // is too short for the 0x80000 to be read.
    const Bytes env = Environment("bootdelay=1\0bootcmd=run it"s, kSmall);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(kMain, env, c.setup == kShortMain ? kSmall : kLarge);
        Load(kBackup, env, c.setup == kShortBackup ? kSmall : kLarge);
        flashmodel::Faults faults;
        switch (c.setup) {
            case kNoMain:
            case kNoBackup: {
                // The device and its .geom file go together; Load creates the device again for the
                // next case.
                const std::string& gone = c.setup == kNoMain ? kMain : kBackup;
                ::unlink(gone.c_str());
                ::unlink((gone + ".geom").c_str());
                break;
            }
            case kEraseMain:
            case kEraseBackup:
                // A 512 KiB rewrite spans four erase blocks, so block 1 here and block 2 below are
                // within its reach; a 128 KiB rewrite would cover just one.
                faults.erase_fail_blocks = {1};
                Arm(c.setup == kEraseMain ? kMain : kBackup, faults);
                break;
            case kWriteMain:
            case kWriteBackup:
                faults.write_fail_blocks = {2};
                Arm(c.setup == kWriteMain ? kMain : kBackup, faults);
                break;
            default:
                break;
        }
        std::string said;
        EXPECT_EQ(Rewrite(kLargeImage, &said), -1);
        EXPECT_EQ(said, c.says);
        if (c.setup != kNoMain) {
            EXPECT_EQ(Counted(kMain).erase_calls, c.mainErases);
        }
        if (c.setup != kNoBackup) {
            EXPECT_EQ(Counted(kBackup).erase_calls, c.backupErases);
        }
        if (c.mainErases == 0 && c.setup != kNoMain) {
            const size_t loaded = c.setup == kShortMain ? kSmall : kLarge;
            // The vector returned by Dump lives until the end of the full expression, so its
            // begin() stays valid during the comparison.
            EXPECT_TRUE(std::equal(env.begin(), env.begin() + loaded, Dump(kMain).begin()));
        }
        // The setup is tested first because Dump reports a failure for a device that was removed.
        // Either size may be right: a copy not yet rewritten is still sealed for kSmall, while
        // main may already be sealed for kLarge when the backup fails.
        const bool mainRight = c.setup != kNoMain && RightForEither(Dump(kMain), env);
        const bool backupRight = c.setup != kNoBackup && RightForEither(Dump(kBackup), env);
        EXPECT_TRUE(mainRight || backupRight);
    }
}

// A power cut at every erase and every write of either copy, in both directions: after
// the cut one copy is still right with its data, and a second run makes both right for
// the new size with the data they had.
TEST_F(EnvStore, PowerCutAtEveryStep) {
    const struct {
        const char* image;
        uint32_t oldSize, newSize;
    } directions[] = {{kSmallImage, kLarge, kSmall}, {kLargeImage, kSmall, kLarge}};
    const struct {
        const char* what;
        const std::string& path;
        // Chooses which fault is armed: the first erase on the device, or the first write.
        bool atErase;
    } cuts[] = {
        {"after the main erase", kMain, true},
        {"after the main write", kMain, false},
        {"after the backup erase", kBackup, true},
        {"after the backup write", kBackup, false},
    };
    for (const auto& d : directions) {
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::string(d.image) + ", " + cut.what);
            const Bytes env = Environment("bootdelay=1\0bootcmd=run it\0"s, d.oldSize);
            Load(kMain, env);
            Load(kBackup, env);
            flashmodel::Faults faults;
            (cut.atErase ? faults.powercut_after_erases : faults.powercut_after_writes) = 1;
            Arm(cut.path, faults);

            // Empties the stdio buffers before the fork, so the child has no copy of pending
            // output that it could print a second time.
            std::fflush(nullptr);
            // The cut ends the process with SIGKILL, so the run that meets it needs a process of
            // its own.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Set in the child's memory only; the parent sets its own copy when it calls
                // Rewrite. The child leaves through _exit so that it cannot return into the test
                // runner, and any normal exit means the cut never came, which the signal check
                // below turns into a failure.
                std::strcpy(ImagePubVersion, d.image);
                ::_exit(update_nvram_UpdateEnvCrc() == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // The cut was this test's own: its recorder must not report one.
            EXPECT_EQ(bootenv_files::Read("/.sim/powercut"),
                      cut.path + (cut.atErase ? " after erase 1\n" : " after write 1\n"));
            ::unlink("/.sim/powercut");
            // While main is being rewritten the backup still fits the old size; once the backup's
            // turn comes, main already fits the new one.
            EXPECT_TRUE(RightForEither(Dump(kMain), env) || RightForEither(Dump(kBackup), env));

            // Still armed, the fault could cut the second run too, and that one runs in the test
            // process itself.
            Arm(cut.path, flashmodel::Faults());
            std::string said;
            // The console text is shown only on failure, not compared, because whether a copy lost
            // its CRC depends on where the cut fell.
            ASSERT_EQ(Rewrite(d.image, &said), 0) << said;
            for (const std::string& path : {kMain, kBackup}) {
                const Bytes after = Dump(path);
                EXPECT_TRUE(CrcRight(after, d.newSize)) << path;
                // Checked against the original data, so a copy erased by the cut must have been
                // refilled from the other one and not merely sealed over blank flash.
                EXPECT_TRUE(SameData(after, env, d.newSize)) << path;
                EXPECT_EQ(Counted(path).refused_writes, 0u) << path;
            }
        }
    }
}

}  // namespace
