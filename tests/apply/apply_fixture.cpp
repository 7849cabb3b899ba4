#include "apply/apply_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "apply/apply_package.h"
#include "orchestration/update_status.h"
#include "shared/head_fields.h"
#include "shared/package_format.h"

void ApplyTest::SetUp() {
    WriterTest::SetUp();
    // A skip in the base class ends only that SetUp, so this one has to return by itself.
    if (IsSkipped()) {
        return;
    }
    // The status is global, so progress left by an earlier case would otherwise still be there.
    UpdateStatus = {};
    // Cases of one table share the recorder: each reads only its own log lines.
    UPDATE_CloseLog();
    ::unlink("/var/log/update.log");
    ASSERT_EQ(UPDATE_OpenLog(), 0);
}

void ApplyTest::TearDown() {
    table.reset();
    WriterTest::TearDown();
}

std::string ApplyTest::MakePackage(const std::map<int, size_t>& images,
                                   const std::vector<std::string>& extra, const std::string& path,
                                   const std::map<int, std::string>& files) {
    package = path.empty() ? dir + "/Program.bin" : path;
    std::vector<std::string> args = {"-o",           package,     "--inner",
                                     "KXLPV720R006", "--pub",     "B1022P16L03C00107",
                                     "--board",      "HI3536_NVR"};
    for (const auto& [position, size] : images) {
        std::string image = Image(size, "image" + std::to_string(position), position + 1);
        args.push_back("--image");
        args.push_back(std::to_string(position) + "=" + image + ",name=img" +
                       std::to_string(position));
    }
    for (const auto& [position, file] : files) {
        args.push_back("--image");
        args.push_back(std::to_string(position) + "=" + file);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    sim_test_support::ProgramResult made = testcommon::RunProgram(BUILD_DIR "/bin/mkpackage", args);
    EXPECT_EQ(made.status, 0) << made.err;
    table = UPDATE_ReadSubImageTable(package.c_str());
    EXPECT_TRUE(table);
    // The announced checksum, as the upgrade decision hands it over.
    char head[PACKAGE_HEAD_SIZE] = {};
    int fd = ::open(package.c_str(), O_RDONLY);
    EXPECT_EQ(::read(fd, head, sizeof head), static_cast<ssize_t>(sizeof head));
    ::close(fd);
    HEAD_FIELDS_S fields = {};
    UPDATE_SplitHead(head, sizeof head, &fields);
    crcNum = UPDATE_ParseCrcSum(fields.CrcSum);
    return package;
}

int ApplyTest::Apply(uint16_t types, uint16_t force) {
    request.UpdateType = types;
    request.ForceFlag = force;
    UPDATE_PASS_S pass = {};
    pass.Request = &request;
    pass.pszBinFile = package.c_str();
    // The pass borrows the table, and the fixture still owns it. A test that changes the package
    // file has to read the table again before this call.
    pass.pstFileStruct = table.get();
    pass.CrcNum = crcNum;
    return UPDATE_ApplyPackage(&pass);
}

std::vector<unsigned char> ApplyTest::ImageBytes(int position) const {
    const SUB_IMAGE_S& entry = table->Entry(static_cast<uint32_t>(position));
    // The entry must lie inside the file, as nothing here checks its range. An image of 6144 bytes
    // at offset 8192 gives bytes 8192 to 14335.
    std::vector<unsigned char> bytes = testcommon::ReadBytes(package);
    return std::vector<unsigned char>(bytes.begin() + entry.FileOffset,
                                      bytes.begin() + entry.FileOffset + entry.FileLength);
}

void ApplyTest::ExpectWritten(const std::string& device, int position) const {
    std::vector<unsigned char> image = ImageBytes(position);
    auto dev = flashmodel::Device::open(device, nullptr);
    // A failure here leaves this method only, and the calling test runs on.
    ASSERT_TRUE(dev) << device;
    std::vector<unsigned char> flash(image.size());
    dev->read(table->Entry(static_cast<uint32_t>(position)).FlashOffset, flash.data(),
              flash.size());
    EXPECT_TRUE(flash == image) << device << " does not hold image " << position;
}
