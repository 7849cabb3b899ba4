// The fields of a package head: InnerVersion$(unused)$PubVersion$crcSum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/package_format.h"

struct HEAD_FIELDS_S {
    char InnerVersion[HEAD_INNER_CHARS + 1];
    char Field1[HEAD_FIELD1_CHARS + 1];
    char PubVersion[HEAD_PUB_CHARS + 1];
    char CrcSum[HEAD_CRC_CHARS + 1];
    int FieldCount;  // fields present, further ones included; a missing field stays empty
};

// Splits the head text (a buffer of `size` bytes) at every '$', in place: each separator
// becomes a NUL, so that afterwards `head` reads as its field 0. A head that fills its
// buffer without a terminator gives up its last byte for one.
void UPDATE_SplitHead(char* head, size_t size, HEAD_FIELDS_S* fields);

// The announced checksum: a signed 64-bit decimal conversion (leading blanks and a sign
// accepted, digits up to the first other character, saturating) cut to its low 32 bits,
// so "4294967295" and "-1" announce the same value; empty text announces 0.
uint32_t UPDATE_ParseCrcSum(const char* text);
