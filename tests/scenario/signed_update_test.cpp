// Whole updates with signed and unsigned packages, by a build that verifies signatures
// when present and one that requires them: the first stage and the package's own tool
// are the same build, so each stage's check shows. A build with signatures compiled out
// applies a signed package as the unsigned one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/signed_packages.h"
#include "scenario/full_update_kit.h"
#include "scenario/recorder_fixture.h"

namespace {

using testcommon::ChangeKeepingChecksum;
using testcommon::kTrustedSigningKey;
using testcommon::kUntrustedPublicKey;
using testcommon::kUntrustedSigningKey;

// Applies or checks packages that are signed, unsigned or damaged, and judges each run by its
// console text, its log and the flash digests taken before and after it. MakeIn builds the package
// inside a recorder and Install puts the matching tool there; both must happen before the run. The
// parameterized test pairs each build with each package and works out from the pair whether a
// refusal is due. The plain tests cover check-only runs, the relaunch path, an additional key and
// a build without signatures. A complete update is expected to change exactly the devices listed
// here.
const std::vector<int> kAllDevices = {4, 5, 6, 10, 11};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

struct Build {
    const char* name;
    std::string tool;
    // Decides two expectations: whether an unsigned package is refused, and which signature mode
    // the log announces.
    bool required;
};

struct Package {
    const char* name;
    std::string key;  // empty: unsigned
    // Works on the finished file, after any signing, so the signature still describes the
    // undamaged bytes. Null leaves the package as built.
    std::function<void(std::string&)> damage;
    const char* refusal;  // the console's reason when refused; empty: only if required
    // The number in the console's "err:N!" line, looked at only when the package is refused.
    int error = -1;
};

// GoogleTest finds these overloads through the argument's namespace, so they must stay beside
// their types. Failure messages then show the name instead of a byte dump.
void PrintTo(const Build& b, std::ostream* os) {
    *os << b.name;
}
void PrintTo(const Package& p, std::ostream* os) {
    *os << p.name;
}

const Build kOptional{"Optional", BUILD_DIR "/bin/update", false};
const Build kRequired{"Required", BUILD_DIR "/bin/signatures-required/update", true};

// The package's tool image (position 8) changed by one byte, the checksum kept right.
void ChangeTheTool(std::string& p) {
    uint32_t offset = 0;
    // For position 8 this reads four bytes at 2052 + 8 * 144 + 132 = 3336, in the host's byte
    // order. memcpy is used because that address need not be aligned for a uint32_t.
    std::memcpy(&offset, p.data() + 2052 + POS_TOOL * 144 + 132, sizeof offset);
    // XOR with 0x01 changes the byte whatever its value. With the checksum kept right, the refusal
    // has to come from the signature check and not from the checksum, as it does for kCut.
    ChangeKeepingChecksum(p, [offset](std::string& bytes) { bytes[offset + 4096] ^= 0x01; });
}

const Package kUnsigned{"Unsigned", "", nullptr, ""};
const Package kSigned{"Signed", kTrustedSigningKey, nullptr, ""};
const Package kUntrusted{"Untrusted", kUntrustedSigningKey, nullptr, "which is not among"};
const Package kChanged{"ChangedAfterSigning", kTrustedSigningKey, ChangeTheTool,
                       "does not verify against trusted key"};
// The checksum is not repaired after the cut, so both builds are expected to stop at the checksum
// error, with -4 in place of the usual -1.
const Package kCut{"CutInTheTrailer", kTrustedSigningKey,
                   [](std::string& p) { p.resize(p.size() - 40); }, "update check crc failed.", -4};

// A build's tool inside the recorder, as /opt/tool/update (the recorder's /usr/bin/update
// is this build's default tool).
std::string Install(const Recorder& rec, const std::string& tool) {
    // Files are created under the host's view of the recorder, while the returned path is the one
    // seen inside it. copy_file fails if the target exists, so call this once per recorder.
    std::filesystem::create_directories(rec.Dir() + "/opt/tool");
    std::filesystem::copy_file(tool, rec.Dir() + "/opt/tool/update");
    return "/opt/tool/update";
}

// Writes the package for `build` into the recorder's /mnt/pkg.
FullPackage MakeIn(const Recorder& rec, const Build& build, const Package& package) {
    mkdir((rec.Dir() + "/mnt/pkg").c_str(), 0755);
    FullPackage full;
    // The package carries the same build that Install puts in the recorder, so both stages follow
    // one signature policy.
    full.tool = build.tool;
    if (!package.key.empty()) {
        full.extra = {"--sign-key", package.key};
    }
    full.Make(rec.Dir() + "/mnt/pkg/Program.bin");
    // An empty std::function tests false, so undamaged packages are not rewritten.
    if (package.damage) {
        std::string bytes = rec.Read("/mnt/pkg/Program.bin");
        package.damage(bytes);
        rec.Write("/mnt/pkg/Program.bin", bytes);
    }
    return full;
}

// Parameterized instances are registered as Packages/SignedUpdate, so the plain tests named
// SignedUpdate below do not mix with this fixture.
class SignedUpdate : public ::testing::TestWithParam<std::tuple<Build, Package>> {};

TEST_P(SignedUpdate, EachStageChecksAndARefusalRunsAndWritesNothing) {
    const auto& [build, package] = GetParam();
    // A package is refused for its own defect by either build, or for lacking a signature by the
    // build that requires one. Of the ten pairs, seven are refused: three defective packages times
    // two builds, plus Required with Unsigned. Optional with Unsigned has an empty refusal and
    // required is false, so it is applied.
    const bool refused = package.refusal[0] != '\0' || (build.required && package.key.empty());
    const std::string reason =
        package.refusal[0] != '\0' ? package.refusal : "carries no signature";
    Recorder rec;
    const FullPackage full = MakeIn(rec, build, package);
    const auto before = FlashDigests(rec);
    RunResult r = rec.Run({Install(rec, build.tool), "-local", "/mnt/pkg", "all"});
    const std::string log = rec.Read("/var/log/update.log");

    // The status and the reboot are the same for refused and applied packages; the checks below
    // tell them apart.
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_TRUE(rec.Rebooted());
    EXPECT_TRUE(Contains(log, build.required ? "package signatures: required"
                                             : "package signatures: verified when present"));
    if (refused) {
        EXPECT_TRUE(Contains(r.out, reason)) << r.out;
        EXPECT_TRUE(Contains(r.out, "err:" + std::to_string(package.error) + "!\n")) << r.out;
        EXPECT_FALSE(Contains(r.out, "success")) << r.out;
        // Neither the unpacked file nor the launch message may appear: the refusal has to come
        // before the package's tool gets a chance to run.
        EXPECT_FALSE(rec.Exists("/tmp/busybox"));
        EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
        EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
        EXPECT_EQ(rec.Read("/tmp/update_rate.log"), "101");
        return;
    }
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Launch update cmd")) << r.out;
    // Comparing the whole list also catches a write to a device that the update should leave
    // alone.
    EXPECT_EQ(Changed(before, FlashDigests(rec)), kAllDevices);
    // A changed digest does not prove the right content, so the kernel is compared with the image
    // that was packed.
    EXPECT_TRUE(HoldsImage(rec, ImageDevices().at(POS_KERNEL), full.images.at(POS_KERNEL)));
    // The first stage before it unpacks the package's tool, and that tool in its own pass.
    EXPECT_EQ(Count(log, "package signature verified: key 2f3145d955c3ccb7"),
              package.key.empty() ? 0u : 2u)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Packages, SignedUpdate,
                         ::testing::Combine(::testing::Values(kOptional, kRequired),
                                            ::testing::Values(kUnsigned, kSigned, kUntrusted,
                                                              kChanged, kCut)),
                         [](const ::testing::TestParamInfo<std::tuple<Build, Package>>& info) {
                             // GoogleTest allows only letters, digits and underscores here, giving
                             // names such as Optional_Signed.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(SignedUpdate, CheckRunRefusesAsTheUpdateWould) {
    const struct {
        Build build;
        Package package;
        int status;
        const char* console;
    } cases[] = {
        {kOptional, kSigned, 0, "package signature verified"},
        {kOptional, kChanged, 255, "does not verify against trusted key"},
        {kRequired, kUnsigned, 255, "carries no signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.build.name) + " " + c.package.name);
        Recorder rec;
        MakeIn(rec, c.build, c.package);
        const auto before = FlashDigests(rec);
        RunResult r = rec.Run({Install(rec, c.build.tool), "-check", "-local", "/mnt/pkg", "all"});
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Contains(r.out, c.console)) << r.out;
        // A check-only run must not reboot even when it refuses, unlike the full update, which
        // reboots after the same refusals.
        EXPECT_FALSE(rec.Rebooted());
        EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
    }
}

TEST(SignedUpdate, PassThroughRelaunchRefusesBeforeUnpackingTheTool) {
    // A word this tool does not know hands the run to the package's tool.
    Recorder rec;
    MakeIn(rec, kOptional, kChanged);
    const auto before = FlashDigests(rec);
    // Nothing is installed here: plain `update` runs the recorder's default tool, and only the
    // package is made for kOptional.
    RunResult r = rec.Run({"update", "-local", "/mnt/pkg", "all", "-newer-option"});
    EXPECT_TRUE(Contains(r.out, "does not verify against trusted key")) << r.out;
    EXPECT_FALSE(rec.Exists("/tmp/busybox"));
    EXPECT_FALSE(Contains(r.out, "Launch update cmd")) << r.out;
    EXPECT_TRUE(Changed(before, FlashDigests(rec)).empty());
    EXPECT_EQ(rec.Read("/tmp/update_rate.log"), "101");
}

TEST(SignedUpdate, AKeyInstalledBesideTheTestKeyIsTrustedToo) {
    // The parameterized test refuses this same package; the option given to the recorder is the
    // only reason it is accepted here.
    Recorder rec({"--trusted-key", kUntrustedPublicKey});
    MakeIn(rec, kRequired, kUntrusted);
    RunResult r = rec.Run({Install(rec, kRequired.tool), "-local", "/mnt/pkg", "all"});
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
    // The path in the message shows that the added key matched, not the one the other tests sign
    // with.
    EXPECT_TRUE(Contains(r.out,
                         "package signature verified: key e4c90e6cc3aa9505 "
                         "(/etc/update/trusted-keys/untrusted.pub.pem)"))
        << r.out;
}

TEST(SignedUpdate, ABuildWithoutSignaturesAppliesASignedPackageAsTheUnsignedOne) {
    const Build off{"Off", BUILD_DIR "/bin/signatures-off/update", false};
    // Slot 0 holds the digests after the unsigned package, slot 1 those after the signed one.
    std::map<int, uint64_t> written[2];
    for (const Package& package : {kUnsigned, kSigned}) {
        SCOPED_TRACE(package.name);
        Recorder rec;
        MakeIn(rec, off, package);
        const auto before = FlashDigests(rec);
        RunResult r = rec.Run({Install(rec, off.tool), "-local", "/mnt/pkg", "all"});
        EXPECT_EQ(r.status, 143) << r.out;
        EXPECT_TRUE(Contains(r.out, "update all success!\n")) << r.out;
        EXPECT_FALSE(Contains(r.out, "signature")) << r.out;
        written[package.key.empty() ? 0 : 1] = FlashDigests(rec);
        EXPECT_EQ(Changed(before, written[package.key.empty() ? 0 : 1]), kAllDevices);
    }
    // Equality alone would also hold if neither run wrote anything; the check against kAllDevices
    // in the loop rules that out.
    EXPECT_EQ(written[0], written[1]);
}

}  // namespace
