// The capability file's languages. Any file must be read without a fault; an accepted
// one names a default that is in its supported set, a refused one leaves the outputs
// as they were. The number list itself is checked against a plain reading.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "personalisation/devcap_language.h"

namespace {

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Up to `count` comma-separated numbers of at most ten digits each (as the largest,
// 4294967295, has); the count stored or -1.
int ModelWords(std::string_view text, size_t count, uint32_t* words) {
    if (Trim(text).empty()) {
        return 0;
    }
    size_t stored = 0;
    while (stored < count) {
        size_t comma = text.find(',');
        std::string_view piece = Trim(text.substr(0, comma));
        uint64_t value = 0;
        auto [end, err] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || piece.size() > 10 || err != std::errc() ||
            end != piece.data() + piece.size() || value > UINT32_MAX) {
            return -1;
        }
        words[stored++] = static_cast<uint32_t>(value);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return static_cast<int>(stored);
}

void CheckWords(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    uint32_t got[LANG_WORDS] = {7, 7, 7, 7};
    uint32_t want[LANG_WORDS] = {7, 7, 7, 7};
    const int n = UPDATE_ParseWords(text.c_str(), LANG_WORDS, got);
    FUZZ_CHECK(n == ModelWords(text, LANG_WORDS, want));
    if (n >= 0) {
        FUZZ_CHECK(std::memcmp(got, want, sizeof got) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckWords(data, size);
    FUZZ_CHECK(fuzz::WriteFile(DEVCAP_PATH, data, size));
    uint32_t support[LANG_WORDS] = {0xdead, 0xbeef, 0xdead, 0xbeef};
    uint8_t current = 77;
    const int ret = UPDATE_GetXmlLanguage(support, &current);
    FUZZ_CHECK(ret == 0 || ret == -1);
    if (ret == 0) {
        FUZZ_CHECK(UPDATE_LangSupported(support, current) == 1);
    } else {
        FUZZ_CHECK(current == 77 && support[0] == 0xdead && support[1] == 0xbeef &&
                   support[2] == 0xdead && support[3] == 0xbeef);
    }
    return 0;
}
