// The seam's descriptor holders: a descriptor leaves through the seam that opened it, so
// the seam forgets it. After a plain close(2) the simulator would still answer requests
// on the old number.
#include "support/platform_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "sim_test_support.h"

namespace {

class SeamHolders : public sim_test_support::RecorderTest {};

TEST_F(SeamHolders, MtdDescriptorIsClosedThroughTheSeamOnceItsLastOwnerEnds) {
    std::string device = MakeDevice("mtd", sim_test_support::Nand(2));
    mtd_info_user info{};
    int number = -1;
    {
        UniqueMtdFd first(platform::mtd_open(device.c_str(), O_RDWR));
        ASSERT_TRUE(first.valid());
        number = first.get();
        UniqueMtdFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        first.reset();  // an empty holder closes nothing
        ASSERT_EQ(platform::mtd_get_info(second.get(), &info), 0);
        EXPECT_EQ(info.erasesize, sim_test_support::BLOCK);
    }
    errno = 0;
    EXPECT_EQ(platform::mtd_get_info(number, &info), -1);
    EXPECT_EQ(errno, EBADF);

    // release() hands the descriptor back without closing it.
    int kept = UniqueMtdFd(platform::mtd_open(device.c_str(), O_RDONLY)).release();
    ASSERT_GE(kept, 0);
    EXPECT_EQ(platform::mtd_get_info(kept, &info), 0);
    EXPECT_EQ(platform::mtd_close(kept), 0);
}

TEST_F(SeamHolders, NvramDescriptorIsClosedThroughTheSeamOnReset) {
    const std::string store = dir + "/hal_nvram";
    UniqueNvramFd fd(platform::nvram_open(store.c_str(), O_RDWR | O_CREAT));
    ASSERT_TRUE(fd.valid());
    const int number = fd.get();
    NVRAM_ENV_S item{};
    fd.reset();
    errno = 0;
    EXPECT_EQ(platform::nvram_request(number, NVRAM_IOCTL_GET, &item), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
