// The package's header area: the head's fields, the announced checksum, the sub-image
// table and the check that every image lies inside the payload. The input is a whole
// package file; each result is checked against a plain reading of the layout.
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "apply/package_checks.h"
#include "fuzz_support.h"
#include "package/subimage_table.h"
#include "shared/head_fields.h"
#include "shared/package_format.h"

namespace {

// Decimal text as the head announces it: blanks, a sign, digits; saturating at the
// 64-bit range, then cut to the low 32 bits.
uint32_t ModelCrcSum(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') {
        ++text;
    }
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        unsigned digit = static_cast<unsigned>(*text - '0');
        if (magnitude > (ULLONG_MAX - digit) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    if (saturated || magnitude > limit) {
        magnitude = limit;
    }
    const unsigned long long value = negative ? 0 - magnitude : magnitude;
    return static_cast<uint32_t>(value);
}

void CheckHead(const uint8_t* data, size_t size) {
    char head[PACKAGE_HEAD_SIZE] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    // The model: the text up to its NUL (the last byte gives way to one), cut at '$'.
    std::string text(head, strnlen(head, sizeof head - 1));
    HEAD_FIELDS_S fields;
    UPDATE_SplitHead(head, sizeof head, &fields);
    const char* got[] = {fields.InnerVersion, fields.Field1, fields.PubVersion, fields.CrcSum};
    const size_t limits[] = {HEAD_INNER_CHARS, HEAD_FIELD1_CHARS, HEAD_PUB_CHARS, HEAD_CRC_CHARS};
    int count = 0;
    size_t start = 0;
    for (;;) {
        size_t stop = text.find(HEAD_SEPARATOR, start);
        std::string field = text.substr(start, stop == std::string::npos ? stop : stop - start);
        if (count < 4) {
            FUZZ_CHECK(field.substr(0, limits[count]) == got[count]);
        }
        ++count;
        if (stop == std::string::npos) {
            break;
        }
        start = stop + 1;
    }
    FUZZ_CHECK(fields.FieldCount == count);
    FUZZ_CHECK(std::string_view(head) == std::string_view(text).substr(0, text.find('$')));
    FUZZ_CHECK(UPDATE_ParseCrcSum(fields.CrcSum) == ModelCrcSum(fields.CrcSum));
}

uint32_t Le32(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v |= (at + i < size ? uint32_t{data[at + i]} : 0) << (8 * i);
    }
    return v;
}

void CheckTable(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchPath("Program.bin");
    FUZZ_CHECK(fuzz::WriteFile(path, data, size));
    SubImageTablePtr table = UPDATE_ReadSubImageTable(path.c_str());
    const uint32_t count = Le32(data, size, PACKAGE_COUNT_OFFSET);
    const bool readable = size >= PACKAGE_TABLE_OFFSET && count >= 1 &&
                          count <= PACKAGE_MAX_SUB_IMAGES;
    FUZZ_CHECK((table != nullptr) == readable);
    bool inside = true;
    for (uint32_t i = 0; table && i < PACKAGE_MAX_SUB_IMAGES + 2; ++i) {
        const SUB_IMAGE_S& e = table->Entry(i);
        const size_t at = PACKAGE_TABLE_OFFSET + i * sizeof(SUB_IMAGE_S);
        // An entry the file holds only in part reads as absent, like the missing ones.
        const bool held = i < count && at + sizeof(SUB_IMAGE_S) <= size;
        const uint32_t length = held ? Le32(data, size, at + 128) : 0;
        const uint32_t offset = held ? Le32(data, size, at + 132) : 0;
        FUZZ_CHECK(e.FileLength == length && e.FileOffset == offset);
        FUZZ_CHECK(e.FlashOffset == (held ? Le32(data, size, at + 136) : 0));
        if (length != 0) {
            inside = inside && offset >= PACKAGE_PAYLOAD_OFFSET &&
                     uint64_t{offset} + length <= uint64_t{size};
        }
    }
    if (table) {
        FUZZ_CHECK((UPDATE_CheckImageBounds(path.c_str(), table.get()) == 0) == inside);
    }
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckHead(data, size);
    CheckTable(data, size);
    return 0;
}
