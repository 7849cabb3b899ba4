#include "sim_test_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/test_files.h"

namespace simtest {

flashmodel::Geometry nand(uint32_t blocks, std::vector<uint32_t> bad) {
    flashmodel::Geometry g;
    g.type = flashmodel::FlashType::Nand;
    g.size = static_cast<uint64_t>(blocks) * BLOCK;
    g.erasesize = BLOCK;
    g.writesize = PAGE;
    g.bad_blocks = std::move(bad);
    return g;
}

flashmodel::Geometry nor(uint32_t blocks, uint32_t erasesize) {
    flashmodel::Geometry g;
    g.type = flashmodel::FlashType::Nor;
    g.size = static_cast<uint64_t>(blocks) * erasesize;
    g.erasesize = erasesize;
    g.writesize = 1;
    return g;
}

std::vector<unsigned char> pattern(size_t len, unsigned seed) {
    std::vector<unsigned char> bytes(len);
    for (size_t i = 0; i < len; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + i / PAGE) & 0x7f);
    }
    return bytes;
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::string text = testcommon::ReadFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string sim_tool(const std::string& name) {
    return std::string(BUILD_DIR) + "/sim-tools/" + name;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return testcommon::RunProgram(argv);
}

void RecorderTest::SetUp() {
    // The tests write /.sim and /dev of the recorder they run in: never the host's.
    if (::access("/.sim/build", F_OK) != 0) {
        GTEST_SKIP() << "runs only inside a simulated recorder (sim/recorder unit)";
    }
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
                    std::string image = geom.substr(0, geom.size() - 5);
                    int err = 0;
                    flashmodel::Counters c;
                    auto device = flashmodel::Device::open(image, &err);
                    if (device && device->counters(&c) == 0 && c.refused_writes != 0) {
                        ADD_FAILURE()
                            << image << ": " << c.refused_writes << " writes of unerased flash";
                    }
                }
                return 0;
            },
            16, FTW_PHYS);
    }
    ::nftw(
        dir.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void RecorderTest::expect_violations() {
    write_file(VIOLATIONS_EXPECTED, "");
}

std::string RecorderTest::make_device(const std::string& name,
                                      const flashmodel::Geometry& geometry) {
    std::string path = dir + "/" + name;
    std::string why;
    EXPECT_EQ(flashmodel::Device::create(path, geometry, &why), 0) << why;
    return path;
}

std::unique_ptr<flashmodel::Device> RecorderTest::open_device(const std::string& path) {
    int err = 0;
    std::unique_ptr<flashmodel::Device> device = flashmodel::Device::open(path, &err);
    EXPECT_NE(device, nullptr) << path << ": " << err;
    return device;
}

}  // namespace simtest
