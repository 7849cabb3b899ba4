// Package signatures: the checksum patch of the trailer, and the tool's check against
// the recorder's trusted keys.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/package_fixture.h"
#include "common/signed_packages.h"
#include "package/package_signature.h"
#include "package/signature_trailer.h"
#include "support/crc.h"
#include "support/log.h"

namespace {

using testcommon::BuildPackage;
using testcommon::ChangeKeepingChecksum;
using testcommon::kTrustedSigningKey;
using testcommon::kUntrustedPublicKey;
using testcommon::kUntrustedSigningKey;
using testcommon::MakeDir;
using testcommon::Pattern;
using testcommon::ReadFile;
using testcommon::WriteFile;
using testing::HasSubstr;

// Four patch bytes have as many values as the 32-bit state, so a patch can reach any target. The
// pairs include state equal to target, where four bytes must still lead back to the same value.
// This case is built whether or not signatures are.
TEST(CrcPatch, FourBytesLeadFromAnyStateToAnyTarget) {
    const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 0x0376E6E7u, 0xDEADBEEFu};
    for (uint32_t state : values) {
        for (uint32_t target : values) {
            uint8_t patch[4];
            UPDATE_CrcPatch(state, target, patch);
            EXPECT_EQ(UPDATE_CrcUpdate(patch, sizeof patch, state), target)
                << std::hex << state << " -> " << target;
        }
    }
}

#if UPDATE_SIGNATURES

// The cases add files here and even delete the directory, and neither SetUp nor TearDown restores
// it. A change lasts for whatever runs later on the same file system.
constexpr const char* kTrustedDir = "/etc/update/trusted-keys";

// The expected answer for an unsigned package follows the policy text, so the same test fits both
// policies.
bool Required() {
    return std::strstr(UPDATE_SignaturePolicy(), "required") != nullptr;
}

// Each case starts with a fresh log, so its lines are its own.
class CheckSignature : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = MakeDir("signature");
        WriteFile(dir + "/kernel", Pattern(300000, 3));
        WriteFile(dir + "/tool", Pattern(70000, 8));
        // Closed before the unlink: an open log would go on writing to the removed file, and Log()
        // would not see its lines.
        UPDATE_CloseLog();
        ::unlink("/var/log/update.log");
        ASSERT_EQ(UPDATE_OpenLog(), 0);
    }
    void TearDown() override { UPDATE_CloseLog(); }

    // A package of two images, signed with `key` unless it is empty.
    std::string Package(const std::string& key) {
        // The sizes and positions matter to the offsets used below: the kernel starts at 4096 and
        // the tool follows it at 4096 + 300000.
        std::vector<std::string> args = {"--image", "3=" + dir + "/kernel", "--image",
                                         "8=" + dir + "/tool"};
        if (!key.empty()) {
            args.insert(args.end(), {"--sign-key", key});
        }
        return BuildPackage(dir, args);
    }
    std::string Log() const { return ReadFile("/var/log/update.log"); }

    std::string dir;
};

// Copies the value in the host's byte order, which is little-endian only on a little-endian
// machine. The caller must keep at + 4 within the string.
void SetLe32(std::string& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Each change is made with the checksum kept right, so the refusal has to come from the signature
// check. The first row has no change, because its signer alone is the reason.
TEST_F(CheckSignature, RefusesEveryDamageWithItsReason) {
    // The trailer follows the last image, at 374096. Within it the rows touch the scheme at 0, the
    // reserved bytes from 4, the signed length at 8 and the signature from 48.
    const size_t trailer = 4096 + 300000 + 70000;
    // The last row edits the length of table entry 8, at 2052 + 8 * 144 + 128 = 3332. With 64
    // bytes more the tool ends at 374160, past the trailer's start at 374096. That edit also
    // breaks the signature, yet the log must name the table entry.
    const struct {
        const char* Name;
        std::string Key;
        std::function<void(std::string&)> Change;  // made keeping the checksum right
        const char* Message;
    } cases[] = {
        {"untrusted signer", kUntrustedSigningKey, nullptr,
         "signed by key e4c90e6cc3aa9505, which is not among the 1 trusted keys"},
        {"tool changed after signing", kTrustedSigningKey,
         [](std::string& p) { p[4096 + 300000 + 10] ^= 1; }, "does not verify against trusted key"},
        {"head changed after signing", kTrustedSigningKey, [](std::string& p) { p[0] = 'X'; },
         "does not verify"},
        {"signature garbled", kTrustedSigningKey,
         [trailer](std::string& p) { p[trailer + 48 + 5] ^= 0x40; }, "does not verify"},
        {"trailer claims more than the file", kTrustedSigningKey,
         [trailer](std::string& p) { SetLe32(p, trailer + 112, 1u << 30); },
         "claims more bytes than the payload has"},
        {"signed length not the trailer's offset", kTrustedSigningKey,
         [trailer](std::string& p) { SetLe32(p, trailer + 8, 4096); },
         "the signed length is not the trailer's offset"},
        {"unknown scheme", kTrustedSigningKey,
         [trailer](std::string& p) { SetLe32(p, trailer, 2); }, "scheme is unknown"},
        {"reserved bytes set", kTrustedSigningKey,
         [trailer](std::string& p) { p[trailer + 4 + 3] = 1; }, "its reserved bytes are not zero"},
        {"image reaching into the trailer", kTrustedSigningKey,
         [](std::string& p) { SetLe32(p, 2052 + 8 * 144 + 128, 70000 + 64); },
         "sub-image 8 reaches past the signed bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Package(c.Key);
        if (c.Change) {
            std::string bytes = ReadFile(path);
            ChangeKeepingChecksum(bytes, c.Change);
            WriteFile(path, bytes);
        }
        // The rows share one log, so only the text added by this check is searched; a reason left
        // by an earlier row cannot satisfy it.
        const std::string before = Log();
        EXPECT_EQ(UPDATE_CheckSignature(path.c_str()), -1);
        const std::string lines = Log().substr(before.size());
        EXPECT_THAT(lines, HasSubstr("package refused: "));
        EXPECT_THAT(lines, HasSubstr(c.Message));
    }
}

TEST_F(CheckSignature, AcceptsATrustedSignatureAndUnsignedUnlessRequired) {
    EXPECT_EQ(UPDATE_CheckSignature(Package(kTrustedSigningKey).c_str()), 0);
    EXPECT_THAT(Log(), HasSubstr("package signature verified: key 2f3145d955c3ccb7 (" +
                                 std::string(kTrustedDir) + "/sim-test.pem)"));
    // Building again replaces the signed package, since both builds use the same path.
    EXPECT_EQ(UPDATE_CheckSignature(Package("").c_str()), Required() ? -1 : 0);
}

TEST_F(CheckSignature, AnyTrustedKeyCountsAndAnUnusableKeyFileIsSkipped) {
    const std::string path = Package(kUntrustedSigningKey);
    // Shows that the key is not trusted yet, so the later 0 is owed to next.pem.
    ASSERT_EQ(UPDATE_CheckSignature(path.c_str()), -1);
    // Rolling over to another key is adding its public key file; files that hold no key
    // are named in the log and change nothing for the others.
    std::filesystem::copy_file(kUntrustedPublicKey, std::string(kTrustedDir) + "/next.pem");
    WriteFile(std::string(kTrustedDir) + "/broken.pem", "-----BEGIN PUBLIC KEY-----\nxx\n");
    WriteFile(std::string(kTrustedDir) + "/empty.pem", "");
    std::filesystem::create_directory(std::string(kTrustedDir) + "/directory.pem");
    // Must come before the next build, which writes a package signed with the other key to this
    // same path.
    EXPECT_EQ(UPDATE_CheckSignature(path.c_str()), 0);
    EXPECT_EQ(UPDATE_CheckSignature(Package(kTrustedSigningKey).c_str()), 0);
    EXPECT_THAT(Log(),
                HasSubstr("trusted key " + std::string(kTrustedDir) + "/broken.pem skipped"));
    EXPECT_THAT(Log(), HasSubstr("trusted key " + std::string(kTrustedDir) + "/empty.pem skipped"));
    EXPECT_THAT(Log(), HasSubstr(std::string(kTrustedDir) + "/directory.pem skipped: not a key"));
}

TEST_F(CheckSignature, WithoutTrustedKeysEverySignedPackageIsRefused) {
    // A signed package is refused here whatever the policy says about unsigned ones: having no
    // keys does not turn it into an unsigned package.
    std::filesystem::remove_all(kTrustedDir);
    EXPECT_EQ(UPDATE_CheckSignature(Package(kTrustedSigningKey).c_str()), -1);
    EXPECT_THAT(Log(), HasSubstr("which is not among the 0 trusted keys"));
}

#endif

}  // namespace
