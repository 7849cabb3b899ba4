// The simulator's MTD seam around the model: which paths are devices, descriptor modes
// and positions as the MTD character device keeps them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sim_test_support.h"
#include "support/platform.h"

namespace {

using sim_test_support::BLOCK;
using sim_test_support::PAGE;

// Checks how the platform functions treat MTD paths and descriptors: which paths count as devices,
// what each open mode permits, and where a descriptor's position stands after seeks and reads. The
// tests create a model device, open it by path and compare return values and errno. A failing
// request returns -1 with the reason in errno, which has to be read before another call can change
// it. Positions belong to the descriptor, while the flash contents are shared by all descriptors
// of the device.
class SimSeam : public sim_test_support::RecorderTest {};

TEST_F(SimSeam, OnlyPathsWithGeometryAreDevices) {
    std::string device = MakeDevice("mtd", sim_test_support::Nand(2));
    std::string plain = dir + "/plain.bin";
    testcommon::WriteFile(plain, std::string("plain file"));

    EXPECT_TRUE(platform::is_char_device(device.c_str()));
    EXPECT_FALSE(platform::is_char_device(plain.c_str()));
    EXPECT_FALSE(platform::is_char_device((dir + "/missing").c_str()));
    // A real character device of the host counts too, not just the model's devices.
    EXPECT_TRUE(platform::is_char_device("/dev/null"));

    // A plain file reads as a file and refuses every MTD request.
    int fd = platform::mtd_open(plain.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // One byte more than is read, so the text stays ended by a 0 for the string comparison.
    char text[5] = {};
    EXPECT_EQ(platform::mtd_read(fd, text, 4), 4);
    EXPECT_STREQ(text, "plai");
    mtd_info_user info{};
    erase_info_user region{0, BLOCK};
    loff_t offset = 0;
    EXPECT_EQ(platform::mtd_get_info(fd, &info), -1);
    // ENOTTY is the usual answer of ioctl on a file that does not know the request. It lets a
    // caller tell a plain file from a device that refused.
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(platform::mtd_erase(fd, &region), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(platform::mtd_unlock(fd, &region), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(platform::mtd_get_bad_block(fd, &offset), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(platform::mtd_close(fd), 0);

    EXPECT_EQ(platform::mtd_open((dir + "/missing").c_str(), O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimSeam, AccessModesOfADescriptor) {
    std::string device = MakeDevice("mtd", sim_test_support::Nand(2));
    std::vector<unsigned char> page(PAGE, 0x11);
    erase_info_user region{0, BLOCK};

    int ro = platform::mtd_open(device.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    EXPECT_EQ(platform::mtd_write(ro, page.data(), page.size()), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(platform::mtd_erase(ro, &region), -1);
    // The two refusals differ: writing through a read-only descriptor gives EBADF, as write(2)
    // does, while erasing gives EPERM.
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(platform::mtd_read(ro, page.data(), page.size()), static_cast<ssize_t>(PAGE));

    int wo = platform::mtd_open(device.c_str(), O_WRONLY);
    ASSERT_GE(wo, 0);
    EXPECT_EQ(platform::mtd_read(wo, page.data(), page.size()), -1);
    EXPECT_EQ(errno, EBADF);
    // Erasing needs write access but no read access, so a write-only descriptor is enough.
    EXPECT_EQ(platform::mtd_erase(wo, &region), 0);

    EXPECT_EQ(platform::mtd_close(ro), 0);
    EXPECT_EQ(platform::mtd_close(wo), 0);
    EXPECT_EQ(platform::mtd_close(wo), -1) << "a closed descriptor is gone";
}

TEST_F(SimSeam, SeekStaysWithinTheDevice) {
    struct Case {
        off_t offset;
        int whence;
        off_t result;  // new position, or -1 with EINVAL
    };
    // Signed copies, so that -page and -size - 1 in the table are negative offsets.
    const off_t size = 2 * BLOCK;
    const off_t page = PAGE;
    // The cases run in order on one descriptor, and SEEK_CUR counts from the last good position:
    // PAGE plus PAGE gives 2 * PAGE. The end itself is a valid position, one byte further is not.
    // Before the second SEEK_CUR case the position is size - page, so the target would be -page -
    // 1, below zero, and is refused.
    const Case cases[] = {
        {PAGE, SEEK_SET, PAGE},
        {PAGE, SEEK_CUR, 2 * PAGE},
        {0, SEEK_END, size},
        {1, SEEK_END, -1},
        {-page, SEEK_END, size - page},
        {-size - 1, SEEK_CUR, -1},
        {size + 1, SEEK_SET, -1},
        {0, 42, -1},
    };
    std::string device = MakeDevice("mtd", sim_test_support::Nand(2));
    int fd = platform::mtd_open(device.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        // Cleared so that an EINVAL left by an earlier case cannot satisfy the check below.
        errno = 0;
        off_t at = platform::mtd_seek(fd, c.offset, c.whence);
        EXPECT_EQ(at, c.result) << c.offset << " " << c.whence;
        if (c.result < 0) {
            EXPECT_EQ(errno, EINVAL);
        }
    }
    platform::mtd_close(fd);
}

TEST_F(SimSeam, DescriptorsKeepTheirOwnPositions) {
    std::string device = MakeDevice("mtd", sim_test_support::Nand(2));
    std::vector<unsigned char> data = testcommon::FlashPattern(2 * PAGE);
    ASSERT_EQ(OpenDevice(device)->load(0, data.data(), data.size()), 0);
    int a = platform::mtd_open(device.c_str(), O_RDONLY);
    int b = platform::mtd_open(device.c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<unsigned char> got(PAGE);
    ASSERT_EQ(platform::mtd_read(a, got.data(), PAGE), static_cast<ssize_t>(PAGE));
    ASSERT_EQ(platform::mtd_read(a, got.data(), PAGE), static_cast<ssize_t>(PAGE));
    // The second read went on where the first one stopped, so the buffer now holds the second
    // page.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + PAGE));
    // Although a has moved on by two pages, b still starts at 0: the position is not shared
    // between descriptors of one path.
    ASSERT_EQ(platform::mtd_read(b, got.data(), PAGE), static_cast<ssize_t>(PAGE));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    platform::mtd_close(a);
    platform::mtd_close(b);
}

}  // namespace
