// The single-image update's refusals, which must come before anything is fetched,
// stopped or erased.
#include "apply/single_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flash/writer_fixture.h"
#include "orchestration/update_status.h"
#include "shared/update_request.h"
#include "support/runner.h"

namespace {

class SingleImageRefusals : public WriterTest {};

TEST_F(SingleImageRefusals, NothingIsFetchedOrWritten) {
    // The first two requests are refused for their type or source alone, with no progress
    // published; the other two reach 40 because their refusal depends on the image file itself.
    struct Case {
        uint16_t types;
        uint16_t trans;
        uint16_t pathFlag;
        const char* remotePath;
        std::string message;
        int progress;  // published before the refusal
    } cases[] = {
        {UPDATE_TYPE_BOOTLOGO, TRANS_TFTP, 0, "", "not support this type, please check you param!",
         0},
        {UPDATE_TYPE_UIMAGE, TRANS_CLOUD, 0, "",
         "not support this source for one image, please use -tftp, -ftp or -local!", 0},
        {UPDATE_TYPE_UIMAGE, TRANS_LOCAL, 1, "/mnt/usb",
         "image file /mnt/usb/uImage is missing or empty!", 40},
        {UPDATE_TYPE_PROGRAM, 2, 1, "/tmp/big",
         "image file /tmp/big/program.img of 90046465 bytes "
         "does not fit the partition of 90046464 bytes!",
         40},
    };
    ::mkdir("/tmp/big", 0755);
    ::truncate("/tmp/big/program.img", 0);
    // Setting the length alone is enough, as the refusal comes from the size: 0x55e0000 is
    // 90046464, the partition's size, and the file is one byte longer.
    std::FILE* big = std::fopen("/tmp/big/program.img", "w");
    ASSERT_NE(big, nullptr);
    ::ftruncate(::fileno(big), 0x55e0000 + 1);
    std::fclose(big);
    ServicesStopped = 1;  // the services of the test's recorder are not running anyway
    // Taken once before the loop, so a change made by any of the cases shows in the comparison at
    // the end.
    std::vector<uint64_t> before = Devices("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        UpdateRequest request{};
        request.UpdateType = c.types;
        request.TransType = c.trans;
        request.PathFlag = c.pathFlag;
        std::strcpy(request.Remote, "127.0.0.1");
        std::strcpy(request.RemotePath, c.remotePath);
        ::truncate("/var/log/update.log", 0);
        // Without this reset the 40 of one case could pass for the progress of the next.
        UpdateStatus = {};
        EXPECT_EQ(UPDATE_LoadImage(&request), -1);
        EXPECT_TRUE(Has(LogLines(), c.message));
        // A check for absence: it proves something only while this text matches the logged one
        // letter for letter.
        EXPECT_FALSE(Has(LogLines(), "loadinging...."));
        EXPECT_EQ(UpdateStatus.Progress, c.progress);
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_EQ(Devices(""), before);
}

}  // namespace
