/*
 * Builds model flash devices as image files and gives each test a scratch directory to hold them.
 * SetUp fills dir only once the directory exists, so an empty dir tells TearDown that the test was
 * skipped or got no directory. Otherwise TearDown first opens the images in the tree and fails the
 * test if a counter shows refused writes, then deletes the tree; the order matters because the
 * counters are read from those images. ExpectViolations creates the marker file that turns this
 * check off.
 */
#include "sim_test_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/test_files.h"

namespace sim_test_support {

flashmodel::Geometry Nand(uint32_t blocks, std::vector<uint32_t> bad) {
    flashmodel::Geometry g;
    g.type = flashmodel::FlashType::Nand;
    // Widened before the multiplication: 32768 blocks of 128 KiB are 4 GiB, which would wrap to 0
    // in 32 bits.
    g.size = static_cast<uint64_t>(blocks) * BLOCK;
    g.erasesize = BLOCK;
    g.writesize = PAGE;
    g.bad_blocks = std::move(bad);
    return g;
}

flashmodel::Geometry Nor(uint32_t blocks, uint32_t erasesize) {
    flashmodel::Geometry g;
    g.type = flashmodel::FlashType::Nor;
    g.size = static_cast<uint64_t>(blocks) * erasesize;
    g.erasesize = erasesize;
    g.writesize = 1;
    return g;
}

std::string SimTool(const std::string& name) {
    return std::string(BUILD_DIR) + "/sim-tools/" + name;
}

void RecorderTest::SetUp() {
    // The tests write /.sim and /dev of the recorder they run in: never the host's.
    if (::access("/.sim/build", F_OK) != 0) {
        GTEST_SKIP() << "runs only inside a simulated recorder (sim/recorder unit)";
    }
    // mkdtemp replaces the X's in place, so the name has to be a writable array.
    char name[] = "/tmp/simtest.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
}

void RecorderTest::TearDown() {
    if (dir.empty()) {
        return;
    }
    // The scratch devices go with the directory: check them for refused writes first,
    // as the recorder checks its own devices after the test.
    if (::access(VIOLATIONS_EXPECTED, F_OK) != 0) {
        ::nftw(
            dir.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) {
                std::string geom = path;
                if (geom.size() > 5 && geom.ends_with(".geom")) {
                    // For mtd4.geom the image is mtd4, the same path without its last five
                    // characters.
                    std::string image = geom.substr(0, geom.size() - 5);
                    int err = 0;
                    flashmodel::Counters c;
                    auto device = flashmodel::Device::open(image, &err);
                    if (device && device->counters(&c) == 0 && c.refused_writes != 0) {
                        ADD_FAILURE()
                            << image << ": " << c.refused_writes << " writes of unerased flash";
                    }
                }
                // Zero keeps nftw walking, so one bad image does not hide the next.
                return 0;
            },
            16, FTW_PHYS);
    }
    ::nftw(
        dir.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void RecorderTest::ExpectViolations() {
    testcommon::WriteFile(VIOLATIONS_EXPECTED, "");
}

std::string RecorderTest::MakeDevice(const std::string& name,
                                     const flashmodel::Geometry& geometry) {
    std::string path = dir + "/" + name;
    std::string why;
    // EXPECT, as gtest's ASSERT macros need a function that returns void; the path is returned
    // even after a failure.
    EXPECT_EQ(flashmodel::Device::create(path, geometry, &why), 0) << why;
    return path;
}

std::unique_ptr<flashmodel::Device> RecorderTest::OpenDevice(const std::string& path) {
    int err = 0;
    std::unique_ptr<flashmodel::Device> device = flashmodel::Device::open(path, &err);
    EXPECT_NE(device, nullptr) << path << ": " << err;
    return device;
}

}  // namespace sim_test_support
