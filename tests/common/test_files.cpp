/*
 * Moves whole files between disk and memory and makes repeatable test bytes from a seed; the
 * byte-vector forms go through the string ones.
 */
#include "common/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testcommon {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::string text = ReadFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes the buffered bytes, so a full disk may show only here.
    if (file != nullptr && std::fclose(file) != 0) {
        ok = false;
    }
    if (!ok) {
        ADD_FAILURE() << "cannot write " << path;
    }
    return ok;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    return WriteFile(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<unsigned char> FlashPattern(size_t len, unsigned seed) {
    constexpr size_t kPage = 2048;
    std::vector<unsigned char> bytes(len);
    for (size_t i = 0; i < len; ++i) {
        // 2048 * 7 is a multiple of 128, so without i / kPage all pages would be equal. With seed
        // 1, byte 0 is 13 and byte 2048 is 14. The mask keeps values at or below 0x7f.
        bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + i / kPage) & 0x7f);
    }
    return bytes;
}

}  // namespace testcommon
