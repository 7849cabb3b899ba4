// A check-only cloud run leaves its package in /tmp. A later run takes it again only for
// the address it was downloaded from; another address is downloaded afresh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "scenario/full_update_kit.h"
#include "scenario/package_kit.h"
#include "scenario/recorder_fixture.h"
#include "scenario/server_session.h"

namespace {

constexpr size_t kKernelA = 300000, kKernelB = 200000;
const std::string kUrlA = "http://127.0.0.1/a/Program.bin";
const std::string kUrlB = "http://127.0.0.1/b/Program.bin";

PackageSpec WithKernel(size_t size) {
    PackageSpec spec;
    spec.kernelSize = size;
    return spec;
}

class KeptPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((servers.Srv() + "/a").c_str(), 0755);
        mkdir((servers.Srv() + "/b").c_str(), 0755);
        MakePackage(servers.Srv() + "/a/Program.bin", WithKernel(kKernelA));
        MakePackage(servers.Srv() + "/b/Program.bin", WithKernel(kKernelB));
        RunResult check = servers.Run(rec, {"update", "-mycloud", kUrlA, "all", "-check"});
        ASSERT_EQ(check.status, 0) << check.out << check.err;
        ASSERT_TRUE(rec.Exists("/tmp/Program.bin"));
    }
    RunResult Update(const std::string& url) {
        return servers.Run(rec, {"update", "-mycloud", url, "all"});
    }

    ServerSession servers{{"--http"}};
    Recorder rec;
};

TEST_F(KeptPackage, AnotherAddressIsDownloadedAfresh) {
    RunResult r = Update(kUrlB);
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(HoldsImage(rec, 4, PositionBytes(kKernelB, 3)));
}

TEST_F(KeptPackage, TheSameAddressTakesItAgain) {
    // The server now has B's package under A's address: a new download would bring it.
    MakePackage(servers.Srv() + "/a/Program.bin", WithKernel(kKernelB));
    RunResult r = Update(kUrlA);
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(HoldsImage(rec, 4, PositionBytes(kKernelA, 3)));
}

}  // namespace
