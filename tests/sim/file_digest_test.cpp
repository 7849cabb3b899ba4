// The tests' digest of sparse device files: many tests compare whole devices before and
// after a run through it, so a digest that missed a change would hide a fault.
#include "common/file_digest.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <string>

#include "sim_test_support.h"

namespace {

constexpr off_t kSize = 3 * 1024 * 1024 + 5;  // holes, and a last word that is short
constexpr off_t kData = 1024 * 1024 + 3;      // data that starts inside a word

class FileDigest : public sim_test_support::RecorderTest {
  protected:
    // A file of kSize bytes, all holes but `bytes` at `at`.
    std::string Sparse(const std::string& name, off_t at, const std::string& bytes) {
        std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, kSize), 0);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        return path;
    }
};

TEST_F(FileDigest, FollowsTheContentNotHowItIsStored) {
    const std::string data = "flash";
    const std::string sparse = Sparse("sparse", kData, data);
    // The same bytes, every zero stored; then with a hole punched into stored zeros.
    std::string whole(kSize, '\0');
    whole.replace(kData, data.size(), data);
    const std::string stored = dir + "/stored";
    testcommon::WriteFile(stored, whole);
    const uint64_t digest = testcommon::FileDigest(sparse);
    EXPECT_EQ(testcommon::FileDigest(stored), digest);
    int fd = ::open(stored.c_str(), O_RDWR);
    ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 4096, 8192), 0);
    ::close(fd);
    EXPECT_EQ(testcommon::FileDigest(stored), digest);
    // A range's digest is that of a file holding just the range.
    testcommon::WriteFile(dir + "/range", whole.substr(kData - 9, 100));
    EXPECT_EQ(testcommon::FileDigest(sparse, kData - 9, 100),
              testcommon::FileDigest(dir + "/range"));

    // Any one byte changed, and a longer file, give another digest.
    for (off_t at : {off_t{0}, off_t{7}, off_t{8}, kData, kData + 4, kSize - 1}) {
        SCOPED_TRACE(at);
        std::string changed = whole;
        changed[static_cast<size_t>(at)] ^= 0x01;
        testcommon::WriteFile(dir + "/changed", changed);
        EXPECT_NE(testcommon::FileDigest(dir + "/changed"), digest);
    }
    testcommon::WriteFile(dir + "/longer", whole + std::string(1, '\0'));
    EXPECT_NE(testcommon::FileDigest(dir + "/longer"), digest);
    EXPECT_EQ(testcommon::FileDigest(dir + "/missing"), 0u);
}

TEST_F(FileDigest, ZeroFromAndReadAtSeeTheStoredBytes) {
    const std::string path = Sparse("sparse", kData, "flash");
    EXPECT_TRUE(testcommon::ZeroFrom(path, kData + 5));
    EXPECT_FALSE(testcommon::ZeroFrom(path, kData + 4));
    EXPECT_FALSE(testcommon::ZeroFrom(path, 0));
    EXPECT_TRUE(testcommon::ZeroFrom(path, kSize + 10));
    EXPECT_FALSE(testcommon::ZeroFrom(dir + "/missing", 0));
    EXPECT_EQ(testcommon::ReadAt(path, kData - 1, 7), std::string("\0flash\0", 7));
    EXPECT_EQ(testcommon::ReadAt(path, kSize - 2, 10), std::string(2, '\0'));
}

}  // namespace
