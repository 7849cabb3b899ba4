// One pass of a package update: the types it writes and the package they come from.
#pragma once

#include <cstdint>

struct UpdateRequest;
struct SUB_IMAGE_TABLE_S;

struct UPDATE_PASS_S {
    const UpdateRequest* Request;            // read only
    uint32_t Types;                          // UpdateType bits of this pass
    const char* Name;                        // "All.bin" or the pass's image name
    const char* pszBinFile;                  // the package file
    const SUB_IMAGE_TABLE_S* pstFileStruct;  // the package's sub-image table
    uint32_t CrcNum;                         // expected package checksum
};
