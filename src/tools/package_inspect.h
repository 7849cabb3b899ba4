// Reads a package without trusting it and says what it holds.
#pragma once

#include <cstdint>
#include <cstdio>

// pkginfo's exit statuses.
enum InspectStatus : int {
    INSPECT_MATCH = 0,     // the announced checksum is the computed one
    INSPECT_MISMATCH = 1,  // a whole package whose checksums differ
    INSPECT_DAMAGED = 2,   // the file cannot be read as a (whole) package
};

// Prints the head fields, the compatibility list, the sub-image table and both checksums
// of the package at `path` to `out`, then what each position is on board `boardKey`
// (selected before, SelectBoard), and every damage found to `err`.
int InspectPackage(const char* path, uint32_t boardKey, FILE* out, FILE* err);
