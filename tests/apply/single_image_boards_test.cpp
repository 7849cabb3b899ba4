// The single-image update on the NOR board (key 3) and the eMMC board (key 11), on
// flash of those boards' geometry, from a local directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apply/single_image.h"
#include "flash/writer_fixture.h"
#include "orchestration/update_status.h"
#include "shared/update_request.h"
#include "support/runner.h"

namespace {

class OtherBoards : public WriterTest {
  protected:
    // Loads `name` of `types` from the local directory /tmp/img.
    int LoadLocal(uint16_t types, const std::string& name,
                  const std::vector<unsigned char>& image) {
        ::mkdir("/tmp/img", 0755);
        testcommon::WriteFile("/tmp/img/" + name, image);
        UpdateRequest request{};
        request.UpdateType = types;
        request.TransType = TRANS_LOCAL;
        request.PathFlag = 1;
        std::strcpy(request.RemotePath, "/tmp/img");
        ServicesStopped = 1;
        return UPDATE_LoadImage(&request);
    }
};

TEST_F(OtherBoards, NorKernelGoesToTheStartOfItsPartition) {
    LayOutBoard(3);
    std::vector<unsigned char> image = testcommon::FlashPattern(70000, 3);
    ASSERT_EQ(LoadLocal(UPDATE_TYPE_UIMAGE, "uImage", image), 0);
    EXPECT_EQ(UpdateStatus.Progress, 40);  // the rest is the completion step's
    EXPECT_TRUE(
        Has(LogLines(), "/bin/busybox flashcp -g 0 -l 70000 -o 0 /tmp/img/uImage /dev/mtd4"));
    std::vector<unsigned char> flash(image.size());
    flashmodel::Device::open("/dev/mtd4", nullptr)->read(0, flash.data(), flash.size());
    EXPECT_TRUE(flash == image);
    flashmodel::Counters n{};
    flashmodel::Device::open("/dev/mtd4", nullptr)->counters(&n);
    EXPECT_EQ(n.blocks_erased, 2u);  // 70000 bytes: two 64 KiB blocks, the rest untouched
}

TEST_F(OtherBoards, EmmcProgramIsWrittenAtItsOffsetAsAFileSystemImage) {
    LayOutBoard(11);
    std::vector<unsigned char> image = testcommon::FlashPattern(70000, 4);
    ASSERT_EQ(LoadLocal(UPDATE_TYPE_PROGRAM, "program.img", image), 0);
    EXPECT_TRUE(Has(LogLines(),
                    "update CMD is mmcwrite '/tmp/img/program.img' ext4 0x0 0x11170 "
                    "0x14c0000 0xd5e0000"));
    EXPECT_TRUE(ReadAt("/dev/mmcblk0", 0x14c0000, image.size()) == image);
}

}  // namespace
