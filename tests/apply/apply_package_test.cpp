// The package application: which passes run, what each writes, the checks that come
// before any write, and the failure rules of the write steps.
#include "apply/apply_package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "apply/apply_fixture.h"
#include "orchestration/update_status.h"
#include "shared/package_format.h"

namespace {

// Key 7 table positions and the devices they go to.
constexpr int kConfig = 2, kKernel = 3, kProgram = 4, kActivex = 5, kSlaveKernel = 12,
              kSlaveProgram = 13;
const std::map<int, std::string> kDevice = {
    {kConfig, "/dev/mtd3"},  {kKernel, "/dev/mtd4"},       {kProgram, "/dev/mtd5"},
    {kActivex, "/dev/mtd6"}, {kSlaveKernel, "/dev/mtd10"}, {kSlaveProgram, "/dev/mtd11"},
};
const std::map<int, size_t> kImages = {
    {kConfig, 4096},  {kKernel, 6144},      {kProgram, 10240},
    {kActivex, 8192}, {kSlaveKernel, 4096}, {kSlaveProgram, 6144},
};

int DeviceNumber(const std::string& device) {
    return std::stoi(device.substr(std::strlen("/dev/mtd")));
}

// Rewrites one 32-bit field of table entry `position` in the package file. The table is
// not covered by the checksum, so the package still passes it.
void PatchEntry(const std::string& package, int position, size_t field, uint32_t value) {
    int fd = ::open(package.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    off_t at = static_cast<off_t>(PACKAGE_TABLE_OFFSET + position * sizeof(SUB_IMAGE_S) + field);
    ASSERT_EQ(::pwrite(fd, &value, sizeof value, at), static_cast<ssize_t>(sizeof value));
    ::close(fd);
}

class ApplyPackage : public ApplyTest {};

TEST_F(ApplyPackage, EachRequestWritesTheImagesOfItsPassesAndLeavesTheRestAlone) {
    struct Case {
        uint16_t types;
        std::vector<int> written;
    };
    const Case cases[] = {
        // The full update: main chip, then the slave kernel and program.
        {UPDATE_TYPE_ALL, {kKernel, kProgram, kActivex, kSlaveKernel, kSlaveProgram}},
        // The full pass, then one for the configuration.
        {UPDATE_TYPE_ALL | UPDATE_TYPE_CONFIG,
         {kKernel, kProgram, kActivex, kSlaveKernel, kSlaveProgram, kConfig}},
        {UPDATE_TYPE_CONFIG, {kConfig}},
        {UPDATE_TYPE_UIMAGE, {kKernel, kSlaveKernel}},
        // Only the first-stage bit: no pass at all.
        {UPDATE_TYPE_UPDATE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        TearDown();
        SetUp();
        MakePackage(kImages);
        std::vector<uint64_t> before = AllDevices();
        EXPECT_EQ(Apply(c.types), 0);
        std::vector<uint64_t> after = AllDevices();
        for (const auto& [position, device] : kDevice) {
            bool expected = std::count(c.written.begin(), c.written.end(), position) != 0;
            int n = DeviceNumber(device);
            EXPECT_EQ(Has(LogLines(), "Begin write flash, mtd:" + device), expected) << device;
            if (expected && position != kConfig) {
                // The configuration goes into its file system, not raw onto the flash.
                ExpectWritten(device, position);
            } else if (!expected) {
                EXPECT_EQ(before[n], after[n]) << device << " changed";
            }
        }
    }
}

TEST_F(ApplyPackage, DirectFullPassAnnouncesItsStepsInOrderAndEndsAt95) {
    MakePackage(kImages);
    ASSERT_EQ(Apply(UPDATE_TYPE_ALL), 0);
    std::vector<std::string> log = LogLines();
    std::vector<std::string> order = {"update uImage......", "update program......",
                                      "update web oem activex & logo......"};
    auto at = log.begin();
    for (const std::string& line : order) {
        at = std::find(at, log.end(), line);
        EXPECT_NE(at, log.end()) << line << " missing or out of order";
    }
    EXPECT_FALSE(Has(log, "loading u-boot.bin...."));
    EXPECT_FALSE(Has(log, "loading config...."));
    EXPECT_TRUE(Has(log, "read FileName:img3, FileLength:6144, FileOffset: 8192, FlashOffset:0"));
    EXPECT_EQ(UpdateStatus.Progress, 95);
}

TEST_F(ApplyPackage, ChecksumIsTestedUnlessForcedWithoutAChecksumField) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        uint16_t force;
        int result;
    };
    const Case cases[] = {
        {"wrong checksum", {"--announce-crc", "12345"}, 0, -4},
        // A forced run still refuses a package that is not what its head announces.
        {"wrong checksum, forced", {"--announce-crc", "12345"}, 1, -4},
        {"no checksum field", {"--no-crc"}, 0, -4},
        {"no checksum field, forced", {"--no-crc"}, 1, 0},
        {"right checksum, forced", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakePackage(kImages, c.options);
        std::vector<uint64_t> before = AllDevices();
        EXPECT_EQ(Apply(UPDATE_TYPE_ALL, c.force), c.result);
        EXPECT_EQ(Has(LogLines(), "update check crc failed."), c.result == -4);
        if (c.result == -4) {
            EXPECT_EQ(AllDevices(), before);
            EXPECT_TRUE(Calls().empty());
        } else {
            ExpectWritten("/dev/mtd4", kKernel);
        }
    }
}

TEST_F(ApplyPackage, TableEntryOutsideThePayloadIsRefusedBeforeTheFirstWrite) {
    constexpr size_t kLength = offsetof(SUB_IMAGE_S, FileLength);
    constexpr size_t kOffset = offsetof(SUB_IMAGE_S, FileOffset);
    struct Case {
        const char* what;
        int position;
        size_t field;
        uint32_t value;
        const char* reason;
    };
    // The last image is broken: a writer that checked entry by entry would have written
    // the kernel, program and web client first.
    const Case cases[] = {
        {"past the end", kSlaveProgram, kLength, 1u << 20, "it ends past the end of the package"},
        {"over the table", kSlaveProgram, kOffset, 2052, "it overlaps the package head or table"},
        {"overflowing", kSlaveProgram, kOffset, 0xfffff000u,
         "its offset plus length overflows 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakePackage(kImages);
        PatchEntry(package, c.position, c.field, c.value);
        table = UPDATE_ReadSubImageTable(package.c_str());
        std::vector<uint64_t> before = AllDevices();
        EXPECT_EQ(Apply(UPDATE_TYPE_ALL), -1);
        EXPECT_EQ(AllDevices(), before);
        EXPECT_TRUE(Calls().empty());
        bool named = false;
        for (const std::string& line : LogLines()) {
            named = named || (line.find("sub-image 13 (img13") != std::string::npos &&
                              line.find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(named);
    }
}

TEST_F(ApplyPackage, KernelWriteFailureStopsThePass) {
    MakePackage(kImages);
    flashmodel::Faults faults;
    faults.erase_fail_blocks = {0};
    flashmodel::Device::open("/dev/mtd4", nullptr)->set_faults(faults);
    std::vector<uint64_t> before = AllDevices();
    EXPECT_NE(Apply(UPDATE_TYPE_ALL), 0);
    std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Has(log, "update uImage failed."));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("update All.bin failed! ulRet=", 0) == 0;
    }));
    EXPECT_FALSE(Has(log, "update program......"));
    std::vector<uint64_t> after = AllDevices();
    EXPECT_EQ(before[5], after[5]);
    EXPECT_EQ(before[10], after[10]);
}

TEST_F(ApplyPackage, WebClientWriteFailureEndsThePass) {
    MakePackage(kImages);
    flashmodel::Faults faults;
    faults.erase_fail_blocks = {0};
    flashmodel::Device::open("/dev/mtd6", nullptr)->set_faults(faults);
    std::vector<uint64_t> before = AllDevices();
    EXPECT_NE(Apply(UPDATE_TYPE_ALL), 0);
    ExpectWritten("/dev/mtd5", kProgram);
    std::vector<uint64_t> after = AllDevices();
    // Nothing after the web client: the slave kernel and program are as they were.
    EXPECT_EQ(after[10], before[10]);
    EXPECT_EQ(after[11], before[11]);
    EXPECT_EQ(UpdateStatus.Progress, 70);
}

}  // namespace
