// The flash model's answers, through the simulator's platform seam as the tool sees
// them: erase, write and bad-block rules of the Linux MTD devices.
#include <fcntl.h>

#include <cerrno>

#include "sim_test_support.h"
#include "support/platform.h"

namespace {

using sim_test_support::BLOCK;
using sim_test_support::PAGE;

// Checks the flash model's rules for erase, write, bad blocks, unlock, read, device info and
// partition windows by comparing results, errno values and stored bytes. Most tests open a device
// with open_mtd and store the descriptor in fd, which the helpers use and TearDown closes.
// Requests go through that descriptor, while loading, reading back and the counters use another
// handle opened on the same path, so a check does not move the descriptor's position. Several case
// tables run in order on one device, so an earlier case can change what a later one meets.
class FlashModel : public sim_test_support::RecorderTest {
  protected:
    // A model device at dir/name, opened read-write through the seam.
    int open_mtd(const flashmodel::Geometry& geometry, const std::string& name = "mtd") {
        // Sets the member as well, so read_at and counters follow the device that was opened last.
        path = MakeDevice(name, geometry);
        // This local hides the member fd; the caller decides whether to store the result there and
        // leave the closing to TearDown.
        int fd = platform::mtd_open(path.c_str(), O_RDWR | O_SYNC);
        EXPECT_GE(fd, 0) << strerror(errno);
        return fd;
    }
    void TearDown() override {
        // Stays -1 in tests that open no descriptor or keep theirs in a local variable.
        if (fd >= 0) {
            platform::mtd_close(fd);
        }
        sim_test_support::RecorderTest::TearDown();
    }

    // Returns 0 or the errno. The casts are there because erase_info_user holds 32-bit fields; the
    // ranges used here lie far below 4 GiB.
    int erase(uint64_t start, uint64_t length) {
        erase_info_user request{static_cast<uint32_t>(start), static_cast<uint32_t>(length)};
        return platform::mtd_erase(fd, &request) == 0 ? 0 : errno;
    }
    // 0 or the errno of a write of `data` at `offset`.
    int write_at(uint64_t offset, const std::vector<unsigned char>& data) {
        // Seeking first makes the result independent of where an earlier request left the
        // descriptor.
        if (platform::mtd_seek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            return errno;
        }
        ssize_t n = platform::mtd_write(fd, data.data(), data.size());
        // A short write counts as success here, so a test that cares about the count calls
        // mtd_write itself.
        return n < 0 ? errno : 0;
    }
    std::vector<unsigned char> read_at(uint64_t offset, size_t length) {
        std::vector<unsigned char> data(length);
        auto device = OpenDevice(path);
        EXPECT_EQ(device->read(offset, data.data(), length), static_cast<ssize_t>(length));
        return data;
    }
    flashmodel::Counters counters() {
        flashmodel::Counters c;
        EXPECT_EQ(OpenDevice(path)->counters(&c), 0);
        return c;
    }

    std::string path;
    int fd = -1;
};

TEST_F(FlashModel, EraseRangeRules) {
    struct Case {
        const char* what;
        uint64_t start;
        uint64_t length;
        int error;
    };
    // A range must start on a block border, cover whole blocks and end inside the device. With
    // four blocks, two blocks from 3 * BLOCK would end at 5 * BLOCK, one block too far.
    const Case cases[] = {
        {"one whole block", BLOCK, BLOCK, 0},
        {"every block", 0, 4 * BLOCK, 0},
        {"empty range", 0, 0, 0},
        {"start inside a block", PAGE, BLOCK, EINVAL},
        {"part of a block", 0, BLOCK / 2, EINVAL},
        {"one block and a page", 0, BLOCK + PAGE, EINVAL},
        {"runs past the end", 3 * BLOCK, 2 * BLOCK, EINVAL},
        {"starts at the end", 4 * BLOCK, BLOCK, EINVAL},
    };
    fd = open_mtd(sim_test_support::Nand(4));
    uint64_t failures = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(erase(c.start, c.length), c.error) << c.what;
        // Five of the eight cases are refused, and each refusal must count as one erase error. The
        // empty range is accepted and adds none.
        failures += c.error != 0;
    }
    EXPECT_EQ(counters().erase_errors, failures);
}

TEST_F(FlashModel, EraseSetsWholeBlocksToFFAndAllowsProgrammingAgain) {
    ExpectViolations();  // the refusals are what this test is about
    fd = open_mtd(sim_test_support::Nand(3));
    std::vector<unsigned char> data = testcommon::FlashPattern(3 * BLOCK);
    // Fills the blocks without a write request. The refused write to block 0 below shows that
    // loaded pages count as programmed.
    ASSERT_EQ(OpenDevice(path)->load(0, data.data(), data.size()), 0);

    // Erasing the middle block leaves a neighbour on both sides to show that the erase keeps to
    // its range.
    ASSERT_EQ(erase(BLOCK, BLOCK), 0);

    std::vector<unsigned char> after = read_at(0, 3 * BLOCK);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + BLOCK, data.begin()));
    EXPECT_TRUE(std::all_of(after.begin() + BLOCK, after.begin() + 2 * BLOCK,
                            [](unsigned char b) { return b == 0xff; }));
    EXPECT_TRUE(std::equal(after.begin() + 2 * BLOCK, after.end(), data.begin() + 2 * BLOCK));
    EXPECT_EQ(write_at(BLOCK, testcommon::FlashPattern(PAGE, 5)), 0);
    EXPECT_EQ(write_at(0, testcommon::FlashPattern(PAGE, 5)), EIO) << "block 0 was never erased";
    // One entry per block: block 1 was erased once, and load adds nothing to the erase counts.
    EXPECT_EQ(counters().block_erases, (std::vector<uint32_t>{0, 1, 0}));
}

TEST_F(FlashModel, NandWriteAlignmentAndEnd) {
    struct Case {
        const char* what;
        uint64_t offset;
        size_t length;
        ssize_t result;  // bytes written, or -errno
    };
    const uint64_t size = 2 * BLOCK;
    // The accepted writes use pages that no earlier case programmed: page 0, pages 2 and 3, and
    // the last page of the device. A new case that overlaps them would get EIO instead of its own
    // answer.
    const Case cases[] = {
        {"one page", 0, PAGE, PAGE},
        {"two pages", 2 * PAGE, 2 * PAGE, 2 * PAGE},
        {"offset inside a page", PAGE + 1, PAGE, -EINVAL},
        {"part of a page", 8 * PAGE, PAGE / 2, -EINVAL},
        {"past the end is cut", size - PAGE, 2 * PAGE, PAGE},
        {"at the end", size, PAGE, -ENOSPC},
    };
    fd = open_mtd(sim_test_support::Nand(2));
    std::vector<unsigned char> data = testcommon::FlashPattern(2 * PAGE);
    for (const Case& c : cases) {
        // Seeking to the device size itself is allowed, which lets the last case get as far as the
        // write and its ENOSPC.
        ASSERT_EQ(platform::mtd_seek(fd, static_cast<off_t>(c.offset), SEEK_SET),
                  static_cast<off_t>(c.offset));
        ssize_t n = platform::mtd_write(fd, data.data(), c.length);
        // Compares the count and not just success, so that the cut shows: 2 * PAGE requested at
        // size - PAGE writes PAGE.
        EXPECT_EQ(n < 0 ? -errno : n, c.result) << c.what;
    }
    EXPECT_EQ(counters().refused_writes, 0u) << "misaligned writes are not unerased-flash writes";
}

TEST_F(FlashModel, NandPageProgrammedTwiceIsRefusedAndCounted) {
    ExpectViolations();  // the refusals are what this test is about
    fd = open_mtd(sim_test_support::Nand(2));
    std::vector<unsigned char> first = testcommon::FlashPattern(PAGE, 1);
    // Takes page 3 and leaves pages 1 and 2 free for the longer write further down.
    ASSERT_EQ(write_at(3 * PAGE, first), 0);

    // The same bytes again, and bytes that only clear bits: a page is programmed once.
    EXPECT_EQ(write_at(3 * PAGE, first), EIO);
    EXPECT_EQ(write_at(3 * PAGE, std::vector<unsigned char>(PAGE, 0)), EIO);
    // A longer write that runs into the programmed page keeps the pages before it.
    std::vector<unsigned char> run = testcommon::FlashPattern(3 * PAGE, 2);
    EXPECT_EQ(write_at(PAGE, run), EIO);

    EXPECT_EQ(read_at(3 * PAGE, PAGE), first);
    std::vector<unsigned char> prefix = read_at(PAGE, 2 * PAGE);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), run.begin()));
    flashmodel::Counters c = counters();
    // The three refusals are the same bytes, the zeros and the long write. The long write still
    // programmed pages 1 and 2 before it failed, so with the first write 1 + 2 = 3 pages count as
    // written.
    EXPECT_EQ(c.refused_writes, 3u);
    EXPECT_EQ(c.bytes_written, 3u * PAGE);
}

TEST_F(FlashModel, NorWriteMayOnlyClearBits) {
    ExpectViolations();  // the refusals are what this test is about
    struct Case {
        unsigned char before;
        unsigned char write;
        int error;
    };
    // Programming NOR turns 1 bits into 0, and getting a 1 back takes an erase. A byte is accepted
    // when before & write equals write: 0x0f & 0x0f is 0x0f and passes, while 0x0f & 0xf0 is 0x00
    // and not 0xf0, so it gives EIO.
    const Case cases[] = {
        {0xff, 0x5a, 0}, {0x0f, 0x00, 0}, {0x0f, 0x0f, 0}, {0x0f, 0xf0, EIO}, {0x00, 0x01, EIO},
    };
    fd = open_mtd(sim_test_support::Nor(2));
    uint64_t refused = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The cases use bytes 100 to 104, one each, so every case starts on an erased byte.
        uint64_t offset = 100 + i;  // NOR takes any byte offset
        // An erased byte already reads 0xff; other starting values are programmed first, which
        // works from 0xff for any value.
        if (c.before != 0xff) {
            ASSERT_EQ(write_at(offset, {c.before}), 0);
        }
        EXPECT_EQ(write_at(offset, {c.write}), c.error) << i;
        // A refused write must leave the old byte whole, not the AND of both: 0x0f stays 0x0f and
        // does not become 0x00.
        EXPECT_EQ(read_at(offset, 1)[0], c.error ? c.before : c.write) << i;
        refused += c.error != 0;
    }
    EXPECT_EQ(counters().refused_writes, refused);
}

TEST_F(FlashModel, BadBlocks) {
    // The list names the bad blocks, here block 2 of blocks 0 to 3.
    fd = open_mtd(sim_test_support::Nand(4, {2}));
    for (uint32_t b = 0; b < 4; ++b) {
        loff_t offset = static_cast<loff_t>(b) * BLOCK + PAGE;  // any offset inside the block
        EXPECT_EQ(platform::mtd_get_bad_block(fd, &offset), b == 2 ? 1 : 0) << b;
    }
    loff_t past = 4 * BLOCK;
    // The first offset after the device is an error, so it cannot be mistaken for a good block.
    EXPECT_EQ(platform::mtd_get_bad_block(fd, &past), -1);
    EXPECT_EQ(errno, EINVAL);

    // An erase stops at the bad block; the blocks before it are erased.
    EXPECT_EQ(erase(BLOCK, 3 * BLOCK), EIO);
    // The request covered blocks 1 to 3. Block 1 was erased, block 2 stopped the request, and
    // block 3 was not reached, so its count stays 0.
    EXPECT_EQ(counters().block_erases, (std::vector<uint32_t>{0, 1, 0, 0}));
    EXPECT_EQ(erase(2 * BLOCK, BLOCK), EIO);
    EXPECT_EQ(write_at(2 * BLOCK, testcommon::FlashPattern(PAGE)), EIO);
    // A write that runs into the bad block programs what lies before it.
    std::vector<unsigned char> run = testcommon::FlashPattern(2 * PAGE);
    // Covers the last page of block 1 and the first page of block 2. The call fails as a whole
    // although its first page was programmed.
    EXPECT_EQ(write_at(2 * BLOCK - PAGE, run), EIO);
    std::vector<unsigned char> before = read_at(2 * BLOCK - PAGE, PAGE);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), run.begin()));
    EXPECT_EQ(read_at(2 * BLOCK, PAGE), std::vector<unsigned char>(PAGE, 0xff));
}

TEST_F(FlashModel, UnlockIsNorOnly) {
    struct Case {
        const char* what;
        flashmodel::Geometry geometry;
        uint64_t start;
        uint64_t length;
        int error;
    };
    // The range is checked before the flash type: NAND answers EINVAL past the end and the
    // unsupported error for a valid range. The kernel's ENOTSUPP has no name in the user-space
    // errno header, hence the model's own constant.
    const Case cases[] = {
        {"NOR", sim_test_support::Nor(4), 0, 4 * 64 * 1024, 0},
        {"NOR past the end", sim_test_support::Nor(4), 0, 5 * 64 * 1024, EINVAL},
        {"NAND", sim_test_support::Nand(4), 0, 4 * BLOCK, flashmodel::ENOTSUPP_KERNEL},
        {"NAND past the end", sim_test_support::Nand(4), 4 * BLOCK, BLOCK, EINVAL},
    };
    for (const Case& c : cases) {
        // Each case gets a newly made device under the same name. Its descriptor is closed in the
        // loop, so the fixture's fd stays unused.
        int device = open_mtd(c.geometry, "unlock");
        erase_info_user region{static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.length)};
        int rc = platform::mtd_unlock(device, &region);
        EXPECT_EQ(rc == 0 ? 0 : errno, c.error) << c.what;
        platform::mtd_close(device);
    }
}

TEST_F(FlashModel, GetInfoDescribesTheDevice) {
    struct Case {
        flashmodel::Geometry geometry;
        mtd_info_user expected;
    };
    // The values follow the field order of mtd_info_user: type, flags, size, erase size, write
    // size, spare bytes per page and padding. NOR has a write size of 1 because it can be
    // programmed byte by byte, and it has no spare area.
    const Case cases[] = {
        {sim_test_support::Nand(8),
         {MTD_NANDFLASH, MTD_CAP_NANDFLASH, 8 * BLOCK, BLOCK, PAGE, 64, 0}},
        {sim_test_support::Nor(4), {MTD_NORFLASH, MTD_CAP_NORFLASH, 4 * 65536, 65536, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        int device = open_mtd(c.geometry, "info");
        mtd_info_user info{};
        ASSERT_EQ(platform::mtd_get_info(device, &info), 0);
        EXPECT_EQ(info.type, c.expected.type);
        EXPECT_EQ(info.flags, c.expected.flags);
        EXPECT_EQ(info.size, c.expected.size);
        EXPECT_EQ(info.erasesize, c.expected.erasesize);
        EXPECT_EQ(info.writesize, c.expected.writesize);
        EXPECT_EQ(info.oobsize, c.expected.oobsize);
        platform::mtd_close(device);
    }
}

TEST_F(FlashModel, ReadsStopAtTheEnd) {
    fd = open_mtd(sim_test_support::Nand(1));
    std::vector<unsigned char> buf(2 * PAGE);
    // Stands one page before the end, so a request for two pages gets one and the next read gets
    // 0. That is end of file and not an error, unlike a write at the end, which gives ENOSPC.
    ASSERT_EQ(platform::mtd_seek(fd, BLOCK - PAGE, SEEK_SET), BLOCK - PAGE);
    EXPECT_EQ(platform::mtd_read(fd, buf.data(), buf.size()), static_cast<ssize_t>(PAGE));
    EXPECT_EQ(platform::mtd_read(fd, buf.data(), buf.size()), 0);
    EXPECT_EQ(buf[0], 0xff);
}

TEST_F(FlashModel, CreatingALargeDeviceIsFree) {
    std::string big = MakeDevice("big", sim_test_support::Nand(1024));  // 128 MiB
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1024 * static_cast<off_t>(BLOCK));
    // st_blocks counts units of 512 bytes, so this measures the space in use and not the nominal
    // size. Writing 0xff through the whole image at creation would break it.
    EXPECT_LT(st.st_blocks * 512, 64 * 1024) << "the image must stay sparse";
}

}  // namespace

// A partition window must lie inside its chip and start on one of its erase blocks;
// creating one erases the window only.
TEST_F(FlashModel, WindowsLieOnBlocksOfTheirChip) {
    const std::string chip = MakeDevice("chip", sim_test_support::Nand(8));
    const std::vector<unsigned char> data(PAGE, 0x5a);
    // Marks the first and the last block of the chip. Both lie outside the window made at block 6,
    // so an erase that went too far would show.
    ASSERT_EQ(OpenDevice(chip)->load(0, data.data(), data.size()), 0);
    ASSERT_EQ(OpenDevice(chip)->load(7 * BLOCK, data.data(), data.size()), 0);
    // The chip has eight blocks, so four blocks from block 6 would end at block 10. The valid case
    // comes last, and its window is the one written to after the loop.
    struct Case {
        uint64_t offset;
        uint32_t blocks;
        const char* error;  // nullptr: made
    } cases[] = {
        {6 * BLOCK, 4, "no chip that holds the window"},
        {BLOCK + PAGE, 2, "a window starts on an erase block"},
        {6 * BLOCK, 1, nullptr},
    };
    for (const Case& c : cases) {
        flashmodel::Geometry g = sim_test_support::Nand(c.blocks);
        // The chip is given by its name, not its path; the window is created in the same
        // directory.
        g.chip = "chip";
        g.offset = c.offset;
        std::string why;
        // Called directly because the return code and the reason text are both under test.
        const int rc = flashmodel::Device::create(dir + "/window", g, &why);
        if (c.error == nullptr) {
            EXPECT_EQ(rc, 0) << why;
        } else {
            EXPECT_NE(rc, 0) << c.offset;
            EXPECT_NE(why.find(c.error), std::string::npos) << why;
        }
    }
    std::vector<unsigned char> first(PAGE), last(PAGE);
    auto whole = OpenDevice(chip);
    ASSERT_EQ(whole->read(0, first.data(), PAGE), static_cast<ssize_t>(PAGE));
    ASSERT_EQ(whole->read(7 * BLOCK, last.data(), PAGE), static_cast<ssize_t>(PAGE));
    EXPECT_EQ(first, data) << "made a window erased what lies outside it";
    EXPECT_EQ(last, data);
    // Offset 0 counts from the start of the window, which is block 6 of the chip.
    EXPECT_EQ(OpenDevice(dir + "/window")->write(0, data.data(), data.size()),
              static_cast<ssize_t>(PAGE));
}
