// Every method of the package checksum against its definition, bit at a time. Needs
// nothing of the tool but the methods: the arm64 checks build this file alone.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/crc_reference.h"
#include "common/test_files.h"
#include "support/crc.h"
#include "support/crc_fold.h"
#include "support/crc_table.h"

namespace {

using testcommon::Pattern;
using testcommon::ReferenceMpeg2;

// Both methods, the one the CPU chooses, and every folding kernel the CPU can run.
struct Method {
    const char* name;
    uint32_t (*update)(const void* buf, size_t len, uint32_t crc);
};

std::vector<Method> Methods() {
    std::vector<Method> methods = {{"table", UPDATE_CrcTableUpdate}, {"chosen", UPDATE_CrcUpdate}};
    if (UPDATE_CrcFoldAvailable()) {
        methods.push_back({"fold", UPDATE_CrcFoldUpdate});
    }
    const CrcFoldKernel* kernels = nullptr;
    for (size_t i = 0, n = UPDATE_CrcFoldKernels(&kernels); i < n; ++i) {
        methods.push_back({kernels[i].name, kernels[i].update});
    }
    return methods;
}

// Run under an emulator, the test is told whether the CPU it gave has the multiply
// (CRC_EXPECT_FOLD=1 or 0): the choice must follow the CPU, or one method goes unchecked.
TEST(CrcChoice, FoldingExactlyWhereTheCpuHasTheMultiply) {
    const char* expect = std::getenv("CRC_EXPECT_FOLD");
    if (expect == nullptr) {
        GTEST_SKIP() << "CRC_EXPECT_FOLD not set";
    }
    EXPECT_EQ(UPDATE_CrcFoldAvailable(), std::string(expect) == "1");
}

TEST(CrcMethods, EveryLengthUpTo4096AtEveryAlignmentMatchesBitwiseReference) {
    constexpr size_t kMax = 4096;
    const std::string data = Pattern(kMax, 7);
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    // The reference of every prefix, one byte on from the one before.
    std::vector<uint32_t> expected(kMax + 1, CRC_PACKET_INIT);
    for (size_t len = 1; len <= kMax; ++len) {
        expected[len] = ReferenceMpeg2(d + len - 1, 1, expected[len - 1]);
    }
    std::vector<uint8_t> buf(kMax + 64);
    for (const Method& m : Methods()) {
        for (size_t align = 0; align < 64; ++align) {
            std::memcpy(buf.data() + align, d, kMax);
            int mismatches = 0;
            for (size_t len = 0; len <= kMax && mismatches < 5; ++len) {
                if (m.update(buf.data() + align, len, CRC_PACKET_INIT) != expected[len]) {
                    ++mismatches;
                    ADD_FAILURE() << m.name << " align " << align << " len " << len;
                }
            }
        }
    }
}

TEST(CrcMethods, SixtyFourMiBWholeAndInPiecesMatchesBitwiseReference) {
    const std::string data = Pattern(64 * 1024 * 1024 + 5, 3);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t whole = ReferenceMpeg2(p, data.size(), CRC_PACKET_INIT);
    for (const Method& m : Methods()) {
        EXPECT_EQ(m.update(p, data.size(), CRC_PACKET_INIT), whole) << m.name;
        // Uneven pieces, each continuing the running value, across every block boundary
        // the methods have.
        uint32_t crc = CRC_PACKET_INIT;
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 7 % 70001 + 1) {
            crc = m.update(p + at, std::min(step, data.size() - at), crc);
        }
        EXPECT_EQ(crc, whole) << m.name;
    }
}

}  // namespace
