/*
 * Cuts a package head into its fields and converts the checksum text to a number. Splitting
 * changes the head buffer itself, while the fields are bounded copies that do not depend on it
 * afterwards.
 */
#include "shared/head_fields.h"

#include <cstdlib>
#include <cstring>

namespace {

void CopyField(char* out, size_t chars, const char* field, size_t len) {
    const size_t n = len < chars ? len : chars;
    // Longer fields are cut to `chars` characters; `out` needs one byte more for the terminator.
    std::memcpy(out, field, n);
    out[n] = '\0';
}

}  // namespace

void UPDATE_SplitHead(char* head, size_t size, HEAD_FIELDS_S* fields) {
    std::memset(fields, 0, sizeof *fields);
    if (size == 0) {
        return;
    }
    size_t end = strnlen(head, size);
    if (end == size) {
        end = size - 1;
        head[end] = '\0';
    }
    char* const targets[] = {fields->InnerVersion, fields->Field1, fields->PubVersion,
                             fields->CrcSum};
    const size_t kLimits[] = {HEAD_INNER_CHARS, HEAD_FIELD1_CHARS, HEAD_PUB_CHARS, HEAD_CRC_CHARS};
    size_t start = 0;
    int index = 0;
    for (;;) {
        // "A$$B$12" gives "A", "", "B", "12" and a count of 4. A trailing separator adds an empty
        // field, and an empty head still counts as one.
        char* sep = static_cast<char*>(std::memchr(head + start, HEAD_SEPARATOR, end - start));
        const size_t stop = sep != nullptr ? static_cast<size_t>(sep - head) : end;
        // Fields past the fourth are counted and terminated but not copied.
        if (index < 4) {
            CopyField(targets[index], kLimits[index], head + start, stop - start);
        }
        ++index;
        if (sep == nullptr) {
            break;
        }
        *sep = '\0';
        start = stop + 1;
    }
    fields->FieldCount = index;
}

uint32_t UPDATE_ParseCrcSum(const char* text) {
    // Unsigned narrowing keeps the value modulo 2^32: "4294967301" becomes 5.
    return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, 10)));
}
