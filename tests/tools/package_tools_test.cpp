// The package builder and inspector of the build, as scripts use them.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/package_fixture.h"
#include "common/signed_packages.h"
#include "package/subimage_table.h"
#include "support/crc.h"

namespace {

using testcommon::BuildPackage;
using testcommon::MakeDir;
using testcommon::Pattern;
using testcommon::ReadFile;
using testcommon::RunTool;
using testcommon::ToolRun;
using testcommon::WriteFile;
using testing::HasSubstr;
using testing::Not;

// Formats a checksum the way pkginfo prints it, with leading zeros: 0x1f becomes "0x0000001f".
// That is ten characters and a NUL, which fits the buffer.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// Checksum of what follows the 4096-byte header area, up to the end of the file, so a signature
// trailer is included. The file must hold at least 4096 bytes, because the length is an unsigned
// subtraction.
uint32_t PayloadCrc(const std::string& pkg) {
    const std::string bytes = ReadFile(pkg);
    return UPDATE_CrcUpdate(bytes.data() + 4096, bytes.size() - 4096, CRC_PACKET_INIT);
}

// Pins the package layout byte by byte, then checks that pkginfo reads the same values back. The
// head text is at 0, the compatibility list at 256, the image count at 2048, the table at 2052 and
// the payload at 4096.
TEST(Mkpackage, LayoutIsDeterministicAndReadsBack) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/uboot", Pattern(3000, 1));
    WriteFile(dir + "/tool", Pattern(0x40000 + 5, 2));
    const std::vector<std::string> args = {"--field1", "F1",
                                           "--board",  "NVR-8",
                                           "--image",  "0=" + dir + "/uboot,flash=0x100",
                                           "--image",  "8=" + dir + "/tool,name=update"};
    // The second build replaces the first at the same path, so each result is read into memory
    // before the next call.
    const std::string first = ReadFile(BuildPackage(dir, args));
    const std::string again = ReadFile(BuildPackage(dir, args));
    EXPECT_EQ(first, again);
    // The images follow the header area with no padding: 4096 + 3000 + 262149 = 269245 bytes.
    ASSERT_EQ(first.size(), 4096u + 3000u + 0x40000u + 5u);
    // c_str() cuts the text at its first NUL. INN, B3120 and BOARD are not among the arguments
    // above, so they come from BuildPackage. The checksum is written in unsigned decimal.
    EXPECT_EQ(std::string(first.c_str()),
              "INN$F1$B3120$" + std::to_string(PayloadCrc(dir + "/Program.bin")));
    EXPECT_EQ(std::string(first.c_str() + 256), "BOARD$NVR-8");
    EXPECT_EQ(first.substr(4096, 3000), Pattern(3000, 1));
    EXPECT_EQ(first.substr(4096 + 3000), Pattern(0x40000 + 5, 2));
    // Nothing but the table's nine entries in the header area after the list.
    EXPECT_EQ(first.substr(2052 + 9 * 144, 4096 - 2052 - 9 * 144),
              std::string(4096 - 2052 - 9 * 144, '\0'));

    ToolRun info = RunTool("pkginfo", {dir + "/Program.bin"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("inner: INN\nfield1: F1\npub: B3120\n"));
    EXPECT_THAT(info.out, HasSubstr("crc-computed: " + Hex(PayloadCrc(dir + "/Program.bin")) +
                                    "\ncrc: match\n"));
    // The count is the highest used position plus one, 8 + 1 = 9, although only two images were
    // given.
    EXPECT_THAT(info.out, HasSubstr("boards: 2\nboard: BOARD\nboard: NVR-8\ncount: 9\n"));
    // Without a name option the entry takes the file's own name.
    EXPECT_THAT(info.out, HasSubstr("image 0: length=3000 offset=4096 flash=0x100 name=uboot\n"));
    // A position between the given images stays in the table as an empty entry, so later positions
    // keep their index.
    EXPECT_THAT(info.out, HasSubstr("image 4: length=0 offset=0 flash=0x0 name=\n"));
    // The second image starts where the first ends: 4096 + 3000 = 7096.
    EXPECT_THAT(info.out, HasSubstr("image 8: length=262149 offset=7096 flash=0x0 name=update\n"));
}

// Shows which announced checksums pkginfo accepts. The same 32 bits may be written as an unsigned
// or a signed decimal, so 0x80000001 could appear as 2147483649 or -2147483647. A wrong or absent
// value gives status 1.
TEST(Mkpackage, AnnouncedChecksumForms) {
    const std::string dir = MakeDir("tools");
    // Find a payload whose checksum has the top bit set, so the signed form is negative.
    std::string payload;
    // If no seed gave a checksum with the top bit set, the loop would end with the last payload,
    // and the assertion on crc below would stop the test.
    for (unsigned seed = 0; seed < 64; ++seed) {
        payload = Pattern(100, seed);
        if ((UPDATE_CrcUpdate(payload.data(), payload.size(), CRC_PACKET_INIT) >> 31) != 0) {
            break;
        }
    }
    WriteFile(dir + "/img", payload);
    // The package will hold this one image, so the checksum of the file is also the checksum of
    // the whole payload.
    const uint32_t crc = UPDATE_CrcUpdate(payload.data(), payload.size(), CRC_PACKET_INIT);
    ASSERT_NE(crc >> 31, 0u);
    const std::string image = "0=" + dir + "/img";
    const struct {
        std::vector<std::string> Args;
        // The whole expected head text. The two adjacent separators enclose field1, which is empty
        // because no --field1 is given.
        std::string Head;
        int Status;
    } cases[] = {
        {{}, "INN$$B3120$" + std::to_string(crc), 0},
        {{"--signed-crc"}, "INN$$B3120$" + std::to_string(static_cast<int32_t>(crc)), 0},
        {{"--announce-crc", "12"}, "INN$$B3120$12", 1},
        {{"--no-crc"}, "INN$$B3120", 1},
        {{"--head", "only$two"}, "only$two", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--image", image};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const std::string pkg = BuildPackage(dir, args);
        EXPECT_EQ(std::string(ReadFile(pkg).c_str()), c.Head);
        ToolRun info = RunTool("pkginfo", {pkg});
        EXPECT_EQ(info.status, c.Status) << c.Head << "\n" << info.out << info.err;
        // The computed value comes from the payload alone, so it is the same in each case,
        // whatever the head announces.
        EXPECT_THAT(info.out, HasSubstr("crc-computed: " + Hex(crc) + "\n"));
    }
}

// Each case breaks one rule of the format or the command line and must be refused with a message
// that tells which.
TEST(Mkpackage, RefusesWhatTheFormatCannotHold) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/img", "x");
    const std::string image = "0=" + dir + "/img";
    const std::string out = dir + "/Program.bin";
    // The length cases go one past a limit: 129 characters against 128, 33 against 32, a name of
    // 128 against 127. Two texts of 128 characters pass singly, but with their two separators they
    // need 258 characters, more than the 256 before the compatibility list. That list has 1792
    // bytes up to the count at 2048, so 1792 characters leave no room for its NUL. On key 7 uImage
    // is position 3, which makes it collide with an explicit 3.
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image", "14=" + dir + "/img"},
         "image position 14 is beyond the 14 positions"},
        {{"--inner", std::string(129, 'i'), "--pub", "P", "--board", "B", "--image", image},
         "longer than its 128 characters"},
        {{"--inner", "I", "--pub", std::string(129, 'p'), "--board", "B", "--image", image},
         "longer than its 128 characters"},
        {{"--inner", "I", "--field1", std::string(33, 'f'), "--pub", "P", "--board", "B", "--image",
          image},
         "longer than its 32 characters"},
        {{"--inner", std::string(128, 'i'), "--pub", std::string(128, 'p'), "--board", "B",
          "--image", image},
         "head text of"},
        {{"--inner", "I$J", "--pub", "P", "--board", "B", "--image", image}, "separator '$'"},
        {{"--inner", "I", "--pub", "P", "--board", "B$C", "--image", image}, "separator '$'"},
        {{"--inner", "I", "--pub", "P", "--compat", std::string(1792, 'c'), "--image", image},
         "compatibility list of 1792 characters"},
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image",
          image + ",name=" + std::string(128, 'n')},
         "longer than its 127 characters"},
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image", image, "--image", image},
         "image position 0 is given twice"},
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image", "0=" + dir + "/none"},
         "cannot read image file"},
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image", "al=" + dir + "/img"},
         "no image role 'al' on board key 7 (its roles: uImage program"},
        {{"--inner", "I", "--pub", "P", "--board", "B", "--image", "uImage=" + dir + "/img",
          "--image", "3=" + dir + "/img"},
         "image position 3 is given twice (uImage and 3)"},
        {{"--board-key", "12", "--inner", "I", "--pub", "P", "--board", "B", "--image", image},
         "board key 12 has no layout"},
        {{"--inner", "I", "--pub", "P", "--board", "B"}, "no --image"},
        {{"--inner", "I", "--pub", "P", "--image", image}, "--board"},
    };
    for (const auto& c : cases) {
        // Only the output path is common. A case must carry its other options itself, which lets
        // the last two leave out --image or --board.
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // Written again for each case, so a build that damaged the file cannot affect the check of
        // the next one.
        WriteFile(out, "previous package");
        ToolRun run = RunTool("mkpackage", args);
        EXPECT_EQ(run.status, 1) << c.Message;
        EXPECT_THAT(run.err, HasSubstr(c.Message));
        // A refused build leaves an earlier package as it was, and no partial file.
        EXPECT_EQ(ReadFile(out), "previous package") << c.Message;
        EXPECT_NE(access((out + ".tmp").c_str(), F_OK), 0) << c.Message;
    }
}

// A manifest replaces the command-line options: comments and blank lines are skipped, a repeated
// board line adds a board, and an image path is relative to the manifest. Errors are reported with
// file name and line number.
TEST(Mkpackage, ManifestTakesImagesFromItsDirectory) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/kernel.img", Pattern(1234, 7));
    WriteFile(dir + "/package.manifest",
              "# test package\n"
              "inner KXLPV720R005B16\n"
              "pub   B3119P02L01C10105\n"
              "board NVR-A\n"
              "\n"
              "board NVR-B\n"
              "image 3 kernel.img flash=0x40000 name=uImage\n");
    const std::string out = dir + "/Program.bin";
    ToolRun run = RunTool("mkpackage", {"-o", out, "--manifest", dir + "/package.manifest"});
    ASSERT_EQ(run.status, 0) << run.err;
    ToolRun info = RunTool("pkginfo", {out});
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, HasSubstr("inner: KXLPV720R005B16\n"));
    EXPECT_THAT(info.out, HasSubstr("pub: B3119P02L01C10105\n"));
    EXPECT_THAT(info.out, HasSubstr("board: NVR-A\nboard: NVR-B\n"));
    // Reads the table through the library as well, so the manifest's values are checked in the
    // stored entry and not only in pkginfo's text.
    SubImageTablePtr table = UPDATE_ReadSubImageTable(out.c_str());
    ASSERT_TRUE(table);
    // The name option wins over the file's own name, kernel.img.
    EXPECT_STREQ(table->Entry(3).FileName, "uImage");
    EXPECT_EQ(table->Entry(3).FlashOffset, 0x40000u);
    EXPECT_EQ(table->Entry(3).FileLength, 1234u);

    WriteFile(dir + "/bad.manifest", "inner X\nimage 3\n");
    run = RunTool("mkpackage", {"-o", out, "--manifest", dir + "/bad.manifest"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("bad.manifest:2: image wants POS FILE"));

    // The head stores C strings: a NUL inside a field would cut it short in the package.
    WriteFile(dir + "/nul.manifest", std::string("inner X\0Y\npub P\nboard B\nimage 3 img\n", 36));
    // The manifest was built with an explicit length of 36, because a std::string made from the
    // plain literal would end at the NUL and the tool would see only "inner X".
    run = RunTool("mkpackage", {"-o", out, "--manifest", dir + "/nul.manifest"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("nul.manifest:1: a NUL byte in the line"));
}

// Separates the failures of pkginfo: 2 for a package that cannot be read as one, 1 for a readable
// package whose checksum does not match.
TEST(Pkginfo, DamagedPackagesGiveStatusTwo) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/img", Pattern(5000, 3));
    // One image of 5000 bytes, so the good file ends at 9096 and its table counts five positions.
    const std::string good = ReadFile(BuildPackage(dir, {"--image", "4=" + dir + "/img"}));
    const std::string pkg = dir + "/damaged.bin";
    // Replaces the four count bytes at 2048 in a copy of the good package and leaves the rest
    // alone. The number is stored in the byte order of the machine running the test.
    auto with_count = [&](uint32_t count) {
        return good.substr(0, 2048) + std::string(reinterpret_cast<const char*>(&count), 4) +
               good.substr(2052);
    };
    // The payload cut keeps 4096 + 4999 = 9095 bytes, one short of the image's end. Counts 0 and
    // 15 lie just outside the range 1 to 14. An empty Message matches any output, so the garbage
    // header is checked by status alone.
    const struct {
        const char* What;
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {"cut in the payload", good.substr(0, 4096 + 4999), "beyond the end of the file"},
        {"cut in the header", good.substr(0, 3000), "shorter than the 4096-byte header area"},
        {"empty", "", "shorter than the 4096-byte header area"},
        {"count 0", with_count(0), "SubImageCount is 0"},
        {"count 15", with_count(15), "SubImageCount 15 is more than the 14"},
        {"garbage header", Pattern(4096, 9) + good.substr(4096), ""},
    };
    for (const auto& c : cases) {
        WriteFile(pkg, c.Bytes);
        ToolRun info = RunTool("pkginfo", {pkg});
        EXPECT_EQ(info.status, 2) << c.What << "\n" << info.out;
        EXPECT_THAT(info.err, HasSubstr(c.Message)) << c.What;
    }
    // A path that does not exist and a directory count as unreadable packages too.
    EXPECT_EQ(RunTool("pkginfo", {dir + "/none"}).status, 2);
    EXPECT_EQ(RunTool("pkginfo", {dir}).status, 2);

    // A whole package with a changed payload byte: a mismatch, not damage.
    std::string changed = good;
    // Offset 4100 is the fifth payload byte. Changing a single bit there always changes a CRC, and
    // the header stays valid.
    changed[4100] ^= 1;
    WriteFile(pkg, changed);
    ToolRun info = RunTool("pkginfo", {pkg});
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.out, HasSubstr("crc: mismatch\n"));
    EXPECT_THAT(info.err, Not(HasSubstr("pkginfo:")));
}

#if UPDATE_SIGNATURES

// Signing may only append: the head, table and payload must stay as they are in the unsigned
// package, so the two can be compared byte for byte.
TEST(Mkpackage, SignedPackageIsTheUnsignedOnePlusItsTrailer) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/img", Pattern(70000, 4));
    const std::vector<std::string> args = {"--image", "3=" + dir + "/img"};
    std::vector<std::string> signing = args;
    signing.insert(signing.end(), {"--sign-key", testcommon::kTrustedSigningKey});
    const std::string plain = ReadFile(BuildPackage(dir, args));
    const std::string signed1 = ReadFile(BuildPackage(dir, signing));
    // Ed25519 signatures are deterministic, so the same key and contents must give the same file
    // again.
    EXPECT_EQ(ReadFile(BuildPackage(dir, signing)), signed1);
    ASSERT_EQ(signed1.size(), plain.size() + 128);
    EXPECT_EQ(signed1.substr(0, plain.size()), plain);
    // The checksum over payload and trailer must equal the one over the payload alone. The
    // announced value thus still holds for a reader that sums to the end of the file.
    EXPECT_EQ(PayloadCrc(dir + "/Program.bin"),
              UPDATE_CrcUpdate(plain.data() + 4096, plain.size() - 4096, CRC_PACKET_INIT));

    // A file that holds no private key signs nothing and leaves no package behind.
    ::unlink((dir + "/Program.bin").c_str());
    // The full command is spelled out here instead of using BuildPackage, since this run is meant
    // to fail. The image file doubles as the key file that holds no key.
    std::vector<std::string> bad = {
        "-o",      dir + "/Program.bin", "--inner",    "I",         "--pub", "P", "--board", "B",
        "--image", "3=" + dir + "/img",  "--sign-key", dir + "/img"};
    ToolRun made = RunTool("mkpackage", bad);
    EXPECT_EQ(made.status, 1);
    EXPECT_THAT(made.err, HasSubstr("signing key " + dir + "/img"));
    EXPECT_NE(::access((dir + "/Program.bin").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir + "/Program.bin.tmp").c_str(), F_OK), 0);
}

// The statuses a script can tell apart: 0 for no complaint, 1 for a checksum mismatch, 2 for
// damage, 3 for an unsigned package when a key was given, 4 for a signature that fails with that
// key, 5 for an unusable key.
TEST(Pkginfo, SignatureStatusesTellAScriptWhatThePackageCarries) {
    const std::string dir = MakeDir("tools");
    WriteFile(dir + "/img", Pattern(70000, 5));
    const std::string pub = SOURCE_DIR "/sim/skel/etc/update/trusted-keys/sim-test.pem";
    // The payload's end and the trailer's start, 74096, which is also the number of bytes the
    // signature covers.
    const size_t at = 4096 + 70000;
    // Byte 5000 lies in the payload, so the change falls within the signed range.
    const auto flip = [](std::string& p) { p[5000] ^= 1; };
    const struct {
        const char* What;
        std::string SignKey;
        std::function<void(std::string&)> Change;
        // When true, the change is made so that the checksum still matches, and only the signature
        // can reveal it. When false, the mismatch is reported with status 1, ahead of the bad
        // signature.
        bool KeepChecksum;
        std::string VerifyKey;
        int Status;
        // Text expected in the output. An empty string matches anything, so the unusable key is
        // checked by status alone.
        std::string Line;
    } cases[] = {
        {"signed, no key", testcommon::kTrustedSigningKey, nullptr, false, "", 0,
         "signature: ed25519\nsignature-key: 2f3145d955c3ccb7\nsignature-covered: 74096\n"},
        {"signed, its key", testcommon::kTrustedSigningKey, nullptr, false, pub, 0,
         "verify-key: 2f3145d955c3ccb7\n"},
        {"unsigned, no key", "", nullptr, false, "", 0, "signature: none\n"},
        {"unsigned", "", nullptr, false, pub, 3, "signature-verify: unsigned\n"},
        {"another signer", testcommon::kUntrustedSigningKey, nullptr, false, pub, 4,
         "signature-verify: other-key\n"},
        {"changed after signing", testcommon::kTrustedSigningKey, flip, true, pub, 4,
         "signature-verify: bad\n"},
        {"changed, checksum left", testcommon::kTrustedSigningKey, flip, false, pub, 1,
         "crc: mismatch\n"},
        {"trailer claims too much", testcommon::kTrustedSigningKey,
         [at](std::string& p) { p[at + 115] = 0x40; }, true, pub, 2, "signature: damaged\n"},
        {"unusable key", testcommon::kTrustedSigningKey, nullptr, false, dir + "/img", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> args = {"--image", "3=" + dir + "/img"};
        if (!c.SignKey.empty()) {
            args.insert(args.end(), {"--sign-key", c.SignKey});
        }
        const std::string pkg = BuildPackage(dir, args);
        // An empty std::function means the package is inspected as built.
        if (c.Change) {
            std::string bytes = ReadFile(pkg);
            if (c.KeepChecksum) {
                testcommon::ChangeKeepingChecksum(bytes, c.Change);
            } else {
                c.Change(bytes);
            }
            WriteFile(pkg, bytes);
        }
        std::vector<std::string> words = {pkg};
        if (!c.VerifyKey.empty()) {
            // The option and its key go in front of the package path.
            words.insert(words.begin(), {"--verify-key", c.VerifyKey});
        }
        ToolRun info = RunTool("pkginfo", words);
        EXPECT_EQ(info.status, c.Status) << info.out << info.err;
        EXPECT_THAT(info.out, HasSubstr(c.Line));
    }
}

#endif

}  // namespace
