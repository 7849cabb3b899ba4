// The eMMC partition contract against the Linux block layer, in the test VM: a sparse
// file of the eMMC's size stands for its medium, one loop device over all of it for
// /dev/mmcblk0 and one over the window (lo_offset, lo_sizelimit) for the partition.
// Two block devices, as on the recorder, each with its page cache: the table's Sync
// steps are what makes one see the other's writes there as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/block_window_contract.h"

namespace {

namespace contract = block_window_contract;

constexpr int kLoopMajor = 7;

// A loop device bound to a file for its life.
class Loop {
  public:
    Loop() = default;
    ~Loop() {
        if (fd_ >= 0) {
            ioctl(fd_, LOOP_CLR_FD, 0);
            close(fd_);
        }
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Binds a free loop device to `backing` from `offset`, `size` bytes of it (0: to its
    // end). Sets *why on failure.
    bool attach(int control, int backing, uint64_t offset, uint64_t size, std::string* why) {
        const int n = ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) {
            *why = std::string("LOOP_CTL_GET_FREE: ") + std::strerror(errno);
            return false;
        }
        path_ = "/dev/loop" + std::to_string(n);
        // devtmpfs makes the node; a /dev without it gets one here.
        if (access(path_.c_str(), F_OK) != 0) {
            mknod(path_.c_str(), S_IFBLK | 0600, makedev(kLoopMajor, n));
        }
        fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            *why = path_ + ": " + std::strerror(errno);
            return false;
        }
        loop_config config{};
        config.fd = static_cast<uint32_t>(backing);
        config.info.lo_offset = offset;
        config.info.lo_sizelimit = size;
        if (ioctl(fd_, LOOP_CONFIGURE, &config) == 0) {
            return true;
        }
        // Kernels before LOOP_CONFIGURE: bind, then place.
        if (ioctl(fd_, LOOP_SET_FD, backing) != 0 ||
            ioctl(fd_, LOOP_SET_STATUS64, &config.info) != 0) {
            *why = path_ + ": cannot bind it: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

TEST(KernelBlockWindowContract, KernelAnswersAsTheTableSays) {
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        std::printf("the eMMC window rows are left out: no /dev/loop-control (%s)\n",
                    std::strerror(errno));
        GTEST_SKIP() << "this kernel has no loop devices";
    }
    const std::string medium = "/tmp/block-window-medium";
    const int backing = open(medium.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(backing, 0) << medium << ": " << std::strerror(errno);
    ASSERT_EQ(ftruncate(backing, contract::kWholeSize), 0) << std::strerror(errno);
    {
        Loop whole;
        Loop window;
        std::string why;
        ASSERT_TRUE(whole.attach(control, backing, 0, 0, &why)) << why;
        ASSERT_TRUE(
            window.attach(control, backing, contract::kWindowOffset, contract::kWindowSize, &why))
            << why;
        const contract::Devices devices{whole.path(), window.path()};
        for (const contract::Case& c : contract::cases()) {
            const std::vector<contract::Answer> got = contract::run_case(c, devices);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                EXPECT_EQ(contract::text(got[i]),
                          contract::text(contract::expected(c.steps[i], contract::Column::Kernel)))
                    << contract::where(c, i);
            }
        }
    }
    close(backing);
    close(control);
    unlink(medium.c_str());
}

}  // namespace
