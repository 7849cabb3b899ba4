// The slave chip's images: which of them a pass writes, where from, and the progress.
#include "apply/write_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flash/writer_fixture.h"
#include "orchestration/update_status.h"
#include "package/subimage_table.h"
#include "shared/update_pass.h"

namespace {

constexpr uint32_t kImage = 6144;  // three pages

class SlaveImages : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // A package whose entries 11, 12 and 13 hold the slave boot loader, kernel and
        // program, each a different pattern.
        package = dir + "/Program.bin";
        std::vector<unsigned char> bytes(4096);
        table.SubImageCount = 14;
        table.pstFileStruct = std::make_unique<SUB_IMAGE_S[]>(14);
        for (uint32_t index = 11; index <= 13; ++index) {
            SUB_IMAGE_S& e = table.pstFileStruct[index];
            std::snprintf(e.FileName, sizeof e.FileName, "slave%u", index);
            e.FileOffset = static_cast<uint32_t>(bytes.size());
            e.FileLength = kImage;
            e.FlashOffset = 0x7440000 + index;
            std::vector<unsigned char> image = testcommon::FlashPattern(kImage, index);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        testcommon::WriteFile(package, bytes);
        UpdateStatus = {};
    }

    int Update(uint32_t types) {
        UPDATE_PASS_S pass{nullptr, types, "All.bin", package.c_str(), &table, 0, false};
        return UPDATE_UpdateSlave(&pass);
    }

    // The devices the recorder's NAND writer was called for, in order.
    static std::vector<std::string> Written() {
        std::vector<std::string> devices;
        for (const std::string& call : Calls()) {
            devices.push_back(call.substr(std::strlen("nandwrite -p "), call.find(" -g") - 13));
        }
        return devices;
    }

    std::string package;
    SUB_IMAGE_TABLE_S table;
};

TEST_F(SlaveImages, WritesTheCounterpartsOfThePassTypes) {
    struct Case {
        uint32_t types;
        std::vector<std::string> devices;
    } cases[] = {
        {0x001, {"/dev/mtd10"}},
        {0x200, {"/dev/mtd10"}},
        {0x002, {"/dev/mtd11"}},
        {0x104, {"/dev/mtd9"}},
        {0x0a3, {"/dev/mtd10", "/dev/mtd11"}},
        {0x700, {"/dev/mtd10", "/dev/mtd11", "/dev/mtd9"}},
        {0x008, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        ::unlink("/.sim/calls.log");
        UpdateStatus = {};
        EXPECT_EQ(Update(c.types), 0);
        EXPECT_EQ(Written(), c.devices);
        EXPECT_EQ(UpdateStatus.Progress, 95);
    }
    // Each partition holds its own entry's image.
    const std::pair<const char*, uint32_t> written[] = {
        {"/dev/mtd9", 11}, {"/dev/mtd10", 12}, {"/dev/mtd11", 13}};
    for (const auto& [device, index] : written) {
        std::vector<unsigned char> flash(kImage);
        flashmodel::Device::open(device, nullptr)->read(0, flash.data(), kImage);
        EXPECT_TRUE(flash == testcommon::FlashPattern(kImage, index)) << device;
    }
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "update slave uImage......"));
    EXPECT_TRUE(Has(log,
                    "read FileName:slave12, FileLength:6144, FileOffset: 10240, "
                    "FlashOffset:121896972"));
}

TEST_F(SlaveImages, ABoardWithoutSlavePartitionsOnlyPublishesProgress) {
    ASSERT_EQ(UPDATE_SelectBoardLayout(0, &ActiveLayout), 0);
    EXPECT_EQ(Update(0x7a7), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_EQ(UpdateStatus.Progress, 95);
}

TEST_F(SlaveImages, AFailedWriteEndsThePassAtOnce) {
    testcommon::WriteFile("/.sim/fail/nandwrite", "status=1 count=0\n");
    struct Case {
        uint32_t types;
        std::string device;
        int progress;  // the last published before the failure
        const char* message;
    } cases[] = {
        {0x703, "/dev/mtd10", 0, "update slave uImage failed."},
        {0x502, "/dev/mtd11", 90, "update slave program failed."},
        {0x004, "/dev/mtd9", 95, "update uboot failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        ::unlink("/.sim/calls.log");
        ::truncate("/var/log/update.log", 0);
        UpdateStatus = {};
        std::vector<uint64_t> before = Devices(c.device);
        EXPECT_EQ(Update(c.types), -1);
        EXPECT_EQ(Written(), std::vector<std::string>(10, c.device));
        EXPECT_EQ(UpdateStatus.Progress, c.progress);
        EXPECT_TRUE(Has(LogLines(), c.message));
        EXPECT_EQ(Devices(c.device), before);
    }
}

}  // namespace
