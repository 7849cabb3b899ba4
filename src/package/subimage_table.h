// The sub-image table of a package, read from the header area.
#pragma once

#include <cstdint>
#include <memory>

#include "shared/package_format.h"

// The table in memory (`pstFileStruct`): SubImageCount entries in file order. Owned by
// whoever read it; positions at or beyond the count read as an absent (all-zero) entry.
struct SUB_IMAGE_TABLE_S {
    uint32_t SubImageCount = 0;
    std::unique_ptr<SUB_IMAGE_S[]> pstFileStruct;

    const SUB_IMAGE_S& Entry(uint32_t position) const;
};

using SubImageTablePtr = std::unique_ptr<SUB_IMAGE_TABLE_S>;

// An entry with every field zero: what a position the package does not have reads as.
const SUB_IMAGE_S& UPDATE_AbsentImage();

// Reads the table of the package file. nullptr (none) when the file cannot be opened or
// read, or when SubImageCount is 0 or larger than the header area can hold. A table cut
// short by the end of the file is returned with the missing entries zero.
SubImageTablePtr UPDATE_ReadSubImageTable(const char* pszBinFile);
