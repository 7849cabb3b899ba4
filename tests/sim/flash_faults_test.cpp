// Faults armed on a model device: failing blocks, a wearing-out chip, and power cuts that
// kill the writing process part-way.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "sim_test_support.h"
#include "support/platform.h"

namespace {

using sim_test_support::BLOCK;
using sim_test_support::PAGE;

// Arms faults on a model flash device and checks what reaches the flash, which error or signal the
// caller gets, and what the counters record. Most tests build a device from textual fault specs,
// write or erase it directly or through the platform functions, then read the bytes back. Work
// that is meant to end in a kill runs in a forked child, so the test process survives and can
// inspect the device afterwards. Contents and faults belong to the device behind a path, so a
// parent, a child and a second handle on that path see the same state.
class FlashFaults : public sim_test_support::RecorderTest {
  protected:
    // All specs are parsed into the Faults of one geometry, so several of them combine on one
    // device, and an empty list gives a device without faults. A spec that does not parse fails
    // the test with the parser's reason, but the device is still created. The result is a path and
    // not an open handle, which lets several processes open it.
    std::string device_with(const std::vector<std::string>& specs, uint32_t blocks = 4) {
        flashmodel::Geometry g = sim_test_support::Nand(blocks);
        for (const std::string& spec : specs) {
            std::string why;
            EXPECT_TRUE(flashmodel::parse_fault(spec, &g.faults, &why)) << why;
        }
        return MakeDevice("mtd", g);
    }
    // Runs `work` in a child process and reports how it ended: exit status or
    // 128 + signal.
    static int in_child(const std::function<void()>& work) {
        // The child works on a copy of the memory: it can use captured locals, but its changes to
        // them do not come back. The exit status is what the parent learns.
        pid_t pid = ::fork();
        if (pid == 0) {
            // Work that returns normally counts as success. _exit skips destructors and atexit
            // handlers, so the child neither runs the fixture's teardown nor flushes stdio buffers
            // inherited from the parent.
            work();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        // SIGKILL is 9 on Linux and gives 128 + 9 = 137, well apart from the exit codes 0, 1 and 3
        // used by the children here.
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    // A short read fails the test but the vector keeps its full length; bytes that were not filled
    // stay 0 and so do not pass for erased flash.
    static std::vector<unsigned char> read_at(flashmodel::Device& device, uint64_t offset,
                                              size_t len) {
        std::vector<unsigned char> data(len);
        EXPECT_EQ(device.read(offset, data.data(), len), static_cast<ssize_t>(len));
        return data;
    }
};

// Erased flash reads 0xff. An empty range would pass as well, so callers hand in ranges that hold
// bytes.
bool erased(const std::vector<unsigned char>& data) {
    return std::all_of(data.begin(), data.end(), [](unsigned char b) { return b == 0xff; });
}

// Parses the good specs into one Faults, formats that, parses the text into a fresh Faults and
// compares the two structures. Comparing structures leaves the formatter free in its notation,
// such as 2 for 0x2.
TEST_F(FlashFaults, FaultSpecsRoundTrip) {
    const std::vector<std::string> good = {
        "erase-fail-block=3",      "write-fail-block=0x2",       "write-fail-after=4096",
        "powercut-after-erases=2", "powercut-after-writes=5",    "badblock-unsupported",
        "read-flip-at=8192",       "write-fail-once-after=6000", "write-flip-at=100",
        "write-flip-once-at=0x20",
    };
    // Refused are, among others, a missing or empty value, a value that is not a number, a count
    // of zero, a negative number and an unknown key.
    const char* bad[] = {"erase-fail-block",
                         "erase-fail-block=x",
                         "powercut-after-writes=0",
                         "write-fail-after=-1",
                         "power-cut=1",
                         "write-flip-at=",
                         ""};
    flashmodel::Faults faults;
    std::string why;
    for (const std::string& spec : good) {
        EXPECT_TRUE(flashmodel::parse_fault(spec, &faults, &why)) << spec;
    }
    // Starts from the defaults, so a fault that format_faults left out shows up as a difference
    // below.
    flashmodel::Faults again;
    for (const std::string& spec : flashmodel::format_faults(faults)) {
        ASSERT_TRUE(flashmodel::parse_fault(spec, &again, &why)) << spec;
    }
    EXPECT_EQ(again, faults);
    for (const char* spec : bad) {
        flashmodel::Faults unused;
        EXPECT_FALSE(flashmodel::parse_fault(spec, &unused, &why)) << spec;
    }
}

// Two faults on different blocks are armed together. The good erases of blocks 0 and 3 show that
// the erase failure stays with block 2.
TEST_F(FlashFaults, FailingBlocks) {
    auto device = OpenDevice(device_with({"erase-fail-block=2", "write-fail-block=1"}));
    EXPECT_EQ(device->erase(0, BLOCK), 0);
    EXPECT_EQ(device->erase(2 * BLOCK, BLOCK), -EIO);
    EXPECT_EQ(device->erase(3 * BLOCK, BLOCK), 0);
    // A write across into the failing block keeps the page before it.
    std::vector<unsigned char> data = testcommon::FlashPattern(2 * PAGE);
    // Covers the last page of block 0 and the first page of block 1. The result is -EIO and not a
    // short count, although one page was programmed, so the caller cannot tell from it how much
    // reached the flash.
    EXPECT_EQ(device->write(BLOCK - PAGE, data.data(), data.size()), -EIO);
    std::vector<unsigned char> kept = read_at(*device, BLOCK - PAGE, PAGE);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), data.begin()));
    EXPECT_TRUE(erased(read_at(*device, BLOCK, PAGE)));
    flashmodel::Counters c;
    ASSERT_EQ(device->counters(&c), 0);
    EXPECT_EQ(c.erase_errors, 1u);
    EXPECT_EQ(c.write_errors, 1u);
    // Armed failures count as write errors; refused_writes is for writes to flash that is not
    // erased.
    EXPECT_EQ(c.refused_writes, 0u);
}

// The limit of 3000 bytes falls inside the second page: the first write stays below it, the second
// crosses it, and the third still fails because this fault stays armed.
TEST_F(FlashFaults, WritesFailAfterALimitOfBytes) {
    auto device = OpenDevice(device_with({"write-fail-after=3000"}));
    std::vector<unsigned char> data = testcommon::FlashPattern(3 * PAGE);
    EXPECT_EQ(device->write(0, data.data(), PAGE), static_cast<ssize_t>(PAGE));
    EXPECT_EQ(device->write(PAGE, data.data() + PAGE, PAGE), -EIO);
    EXPECT_EQ(device->write(2 * PAGE, data.data() + 2 * PAGE, PAGE), -EIO);

    // The crossing write programmed the bytes up to the limit, and nothing after it.
    std::vector<unsigned char> now = read_at(*device, 0, 3 * PAGE);
    // The second page is left partly programmed: its bytes up to 2999 hold data, and from 3000 on
    // it still reads 0xff.
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 3000, data.begin()));
    EXPECT_TRUE(erased({now.begin() + 3000, now.end()}));
}

// Here the crossing write uses the fault up. The erase before the retry is needed because the
// first two pages already hold programmed bytes, and NAND refuses to program a page twice.
TEST_F(FlashFaults, AOneShotLimitFailsOnlyTheCrossingWrite) {
    auto device = OpenDevice(device_with({"write-fail-once-after=3000"}));
    std::vector<unsigned char> data = testcommon::FlashPattern(3 * PAGE);
    EXPECT_EQ(device->write(0, data.data(), PAGE), static_cast<ssize_t>(PAGE));
    EXPECT_EQ(device->write(PAGE, data.data() + PAGE, PAGE), -EIO);
    // The failed write programmed its page up to the limit; after an erase the same
    // writes go through.
    ASSERT_EQ(device->erase(0, BLOCK), 0);
    // This single write passes byte 3000 again, so its success shows that the fault is spent and
    // not merely out of reach.
    EXPECT_EQ(device->write(0, data.data(), 3 * PAGE), static_cast<ssize_t>(3 * PAGE));
    EXPECT_EQ(read_at(*device, 0, 3 * PAGE), data);
}

TEST_F(FlashFaults, WriteFlipsStoreAByteInvertedWhileTheWriteSucceeds) {
    // NAND and NOR alike: the flip for good comes back on every rewrite, the one-shot
    // flip only on the first write of its byte, even from another process.
    for (flashmodel::Geometry g : {sim_test_support::Nand(4), sim_test_support::Nor(4)}) {
        std::string why;
        ASSERT_TRUE(flashmodel::parse_fault("write-flip-at=5", &g.faults, &why));
        ASSERT_TRUE(flashmodel::parse_fault("write-flip-once-at=9", &g.faults, &why));
        std::string path = MakeDevice(g.type == flashmodel::FlashType::Nand ? "nand" : "nor", g);
        std::vector<unsigned char> data = testcommon::FlashPattern(PAGE);
        std::vector<unsigned char> expected = data;
        // XOR with 0xff inverts all eight bits: a data byte 0x5a would be stored as 0xa5.
        expected[5] ^= 0xff;
        expected[9] ^= 0xff;
        // A child does the first write and exits 1 if it is short or fails. The rewrite further
        // down runs in this process, so byte 9 comes out right only if the spent flip is
        // remembered with the device.
        EXPECT_EQ(in_child([&] {
                      auto device = OpenDevice(path);
                      ::_exit(device->write(0, data.data(), PAGE) == PAGE ? 0 : 1);
                  }),
                  0);
        auto device = OpenDevice(path);
        EXPECT_EQ(read_at(*device, 0, PAGE), expected);
        // A write that does not reach the byte arms nothing and spends nothing.
        EXPECT_EQ(device->write(PAGE, data.data(), PAGE), static_cast<ssize_t>(PAGE));
        EXPECT_EQ(read_at(*device, PAGE, PAGE), data);

        // The rewrite needs erased flash. The size comes from the geometry because the NOR blocks
        // are 64 KiB, while BLOCK is the NAND block size.
        ASSERT_EQ(device->erase(0, g.erasesize), 0);
        EXPECT_EQ(device->write(0, data.data(), PAGE), static_cast<ssize_t>(PAGE));
        // Byte 5 stays inverted in the expected data; byte 9 goes back to what was written.
        expected[9] = data[9];
        EXPECT_EQ(read_at(*device, 0, PAGE), expected);
        flashmodel::Counters c;
        ASSERT_EQ(device->counters(&c), 0);
        // A flip is silent: it counts neither as a failed nor as a refused write, so reading back
        // is how a caller finds it.
        EXPECT_EQ(c.write_errors, 0u);
        EXPECT_EQ(c.refused_writes, 0u);
        // Arming the faults again re-arms the one-shot flip.
        ASSERT_EQ(device->set_faults(g.faults), 0);
        ASSERT_EQ(device->erase(0, g.erasesize), 0);
        EXPECT_EQ(device->write(0, data.data(), PAGE), static_cast<ssize_t>(PAGE));
        EXPECT_EQ(read_at(*device, 0, PAGE)[9], data[9] ^ 0xff);
    }
}

// The descriptor is opened before the fault exists, and the fault is set through another handle on
// the same path. The open descriptor therefore has to follow the device's current faults, not a
// copy taken at open.
TEST_F(FlashFaults, FaultsSetLaterReachAnOpenDescriptor) {
    std::string path = device_with({});
    int fd = platform::mtd_open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    flashmodel::Faults faults;
    faults.write_fail_blocks = {0};
    ASSERT_EQ(OpenDevice(path)->set_faults(faults), 0);

    std::vector<unsigned char> page = testcommon::FlashPattern(PAGE);
    EXPECT_EQ(platform::mtd_write(fd, page.data(), page.size()), -1);
    EXPECT_EQ(errno, EIO);
    // An empty Faults replaces the armed set and so clears it.
    ASSERT_EQ(OpenDevice(path)->set_faults({}), 0);
    // Succeeds with no seek or erase in between, so the failed write left the page at the
    // descriptor's position programmable.
    EXPECT_EQ(platform::mtd_write(fd, page.data(), page.size()), static_cast<ssize_t>(PAGE));
    platform::mtd_close(fd);
}

// The query fails with -1 and EOPNOTSUPP, which a caller can tell apart from 0 for a good block
// and 1 for a bad one.
TEST_F(FlashFaults, BadBlockQueryCanBeUnsupported) {
    std::string path = device_with({"badblock-unsupported"});
    int fd = platform::mtd_open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    loff_t offset = 0;
    EXPECT_EQ(platform::mtd_get_bad_block(fd, &offset), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    platform::mtd_close(fd);
}

// Five page writes are attempted and the process is killed at the third. Exit code 3 would mean
// that a write returned an error or a short count, so the test can tell a failed write from a
// kill.
TEST_F(FlashFaults, PowerCutKillsTheWriterAfterTheNthWrite) {
    std::string path = device_with({"powercut-after-writes=3"});
    std::vector<unsigned char> data = testcommon::FlashPattern(5 * PAGE);
    int ended = in_child([&] {
        int fd = platform::mtd_open(path.c_str(), O_RDWR | O_SYNC);
        for (int page = 0; page < 5; ++page) {
            if (platform::mtd_write(fd, data.data() + page * PAGE, PAGE) != PAGE) {
                ::_exit(3);
            }
        }
    });
    EXPECT_EQ(ended, 128 + SIGKILL);

    auto device = OpenDevice(path);
    std::vector<unsigned char> now = read_at(*device, 0, 5 * PAGE);
    // The third write is complete before the kill, so three whole pages hold data and the other
    // two are still erased.
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 3 * PAGE, data.begin()));
    EXPECT_TRUE(erased({now.begin() + 3 * PAGE, now.end()}));
    // The recorder learns why its command ended; this test's recorder must not.
    std::vector<unsigned char> mark = testcommon::ReadBytes("/.sim/powercut");
    EXPECT_EQ(std::string(mark.begin(), mark.end()), path + " after write 3\n");
    ::unlink("/.sim/powercut");
    // The cut happened once: the device works again.
    EXPECT_EQ(device->write(3 * PAGE, data.data(), PAGE), static_cast<ssize_t>(PAGE));
}

TEST_F(FlashFaults, PowerCutKillsTheEraserAfterTheNthErase) {
    std::string path = device_with({"powercut-after-erases=2"});
    std::vector<unsigned char> data = testcommon::FlashPattern(4 * BLOCK);
    // The blocks need data first, or an erased block would look the same as an untouched one.
    ASSERT_EQ(OpenDevice(path)->load(0, data.data(), data.size()), 0);
    int ended = in_child([&] {
        int fd = platform::mtd_open(path.c_str(), O_RDWR);
        for (uint32_t b = 0; b < 4; ++b) {
            // One request per block makes the count plain: the process dies after the second
            // request, with blocks 0 and 1 erased and blocks 2 and 3 unchanged.
            erase_info_user request{b * BLOCK, BLOCK};
            if (platform::mtd_erase(fd, &request) != 0) {
                ::_exit(3);
            }
        }
    });
    EXPECT_EQ(ended, 128 + SIGKILL);
    ::unlink("/.sim/powercut");

    auto device = OpenDevice(path);
    EXPECT_TRUE(erased(read_at(*device, 0, 2 * BLOCK)));
    EXPECT_EQ(read_at(*device, 2 * BLOCK, 2 * BLOCK),
              std::vector<unsigned char>(data.begin() + 2 * BLOCK, data.end()));
}

}  // namespace
