/*
 * Tests two checksums, the CRC-32 that zlib uses and the package checksum, which over a file
 * leaves out the first 4096 bytes. Both are held against known values for nine digits; the file
 * tests then write patterned packages into a scratch directory and compare the result with a
 * bitwise reference. UPDATE_CheckCrc applies the package rule to a path and an expected value, and
 * answers -1 both for a mismatch and for a file it cannot read.
 */
#include "support/crc.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/crc_reference.h"
#include "common/package_fixture.h"
#include "package/subimage_table.h"

namespace {

using testcommon::Pattern;
using testcommon::ReferenceMpeg2;

uint32_t PackageCrcOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    uint32_t crc = 0;
    EXPECT_EQ(UPDATE_CrcPacket(fd, &crc), 0);
    close(fd);
    return crc;
}

TEST(CrcCheckValues, PublishedValuesOverNineDigits) {
    const char* digits = "123456789";
    EXPECT_EQ(UPDATE_CrcUpdate(digits, 9, CRC_PACKET_INIT), 0x0376E6E7u);
    EXPECT_EQ(UPDATE_Crc32(0, digits, 9), 0xCBF43926u);
}

TEST(Crc32, ChainsLikeZlib) {
    const std::string a = Pattern(1000, 1);
    const std::string b = Pattern(777, 2);
    const std::string ab = a + b;
    EXPECT_EQ(UPDATE_Crc32(UPDATE_Crc32(0, a.data(), a.size()), b.data(), b.size()),
              UPDATE_Crc32(0, ab.data(), ab.size()));
    // An empty piece, even with a null pointer, must leave the running value as it is.
    const uint32_t running = UPDATE_Crc32(0, a.data(), a.size());
    EXPECT_EQ(UPDATE_Crc32(running, nullptr, 0), running);
}

TEST(CrcPacket, EmptyOrShortPayloadIsInitialValue) {
    const std::string dir = testcommon::MakeDir("crc");
    // A file shorter than the header counts as having no payload, not as an error; 4096 bytes are
    // the header alone.
    for (size_t size : {size_t{0}, size_t{100}, size_t{4095}, size_t{4096}}) {
        const std::string path = dir + "/p" + std::to_string(size);
        testcommon::WriteFile(path, Pattern(size, 9));
        EXPECT_EQ(PackageCrcOf(path), 0xFFFFFFFFu) << size;
    }
}

TEST(CrcPacket, CoversPayloadOnlyAcrossChunks) {
    const std::string dir = testcommon::MakeDir("crc");
    const std::string path = dir + "/Program.bin";
    // Payload longer than two 256 KiB chunks, with an odd tail.
    const std::string header = Pattern(4096, 4);
    // 536633 bytes: two full chunks and 12345 bytes more.
    const std::string payload = Pattern(2 * 0x40000 + 12345, 5);
    testcommon::WriteFile(path, header + payload);
    const uint32_t expected = ReferenceMpeg2(reinterpret_cast<const uint8_t*>(payload.data()),
                                             payload.size(), CRC_PACKET_INIT);
    EXPECT_EQ(PackageCrcOf(path), expected);

    // The first, a middle and the last header byte. The patches add up, since none of them may
    // matter.
    for (long offset : {0L, 2048L, 4095L}) {
        testcommon::PatchFile(path, offset, "\x5a");
        EXPECT_EQ(PackageCrcOf(path), expected) << "header byte " << offset;
    }
    // The first payload byte, the first of the second chunk and the very last. The package is
    // written anew each time, so only one byte differs from the original.
    for (long offset : {4096L, 4096L + 0x40000L, static_cast<long>(4096 + payload.size() - 1)}) {
        testcommon::WriteFile(path, header + payload);
        // The complement always differs from the byte it replaces, where a fixed value might
        // happen to equal it.
        testcommon::PatchFile(path, offset,
                              std::string(1, static_cast<char>(~payload[offset - 4096])));
        EXPECT_NE(PackageCrcOf(path), expected) << "payload byte " << offset;
    }
}

TEST(CheckCrc, ComparesWithAnnouncedValue) {
    const std::string dir = testcommon::MakeDir("crc");
    const std::string path = dir + "/Program.bin";
    // An empty header before the nine digits makes the published value the right one for the whole
    // file.
    testcommon::WriteFile(path, std::string(4096, '\0') + "123456789");
    EXPECT_EQ(UPDATE_CheckCrc(0x0376E6E7u, path.c_str()), 0);
    EXPECT_EQ(UPDATE_CheckCrc(0x0376E6E6u, path.c_str()), -1);
    EXPECT_EQ(UPDATE_CheckCrc(0x0376E6E7u, (dir + "/missing").c_str()), -1);
    // A directory opens but cannot be read: a checksum that cannot be computed fails.
    EXPECT_EQ(UPDATE_CheckCrc(0xFFFFFFFFu, dir.c_str()), -1);
}

}  // namespace
