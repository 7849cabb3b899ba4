// One package pass: what the package application writes in one go.
#pragma once

#include <cstdint>

struct UpdateRequest;
struct SUB_IMAGE_TABLE_S;

struct UPDATE_PASS_S {
    const UpdateRequest* Request;            // read only: UpdateType, ForceFlag
    uint32_t Types;                          // update types of the current pass
    const char* Name;                        // "All.bin" or the pass's image name
    const char* pszBinFile;                  // the package file
    const SUB_IMAGE_TABLE_S* pstFileStruct;  // owned by the worker
    uint32_t CrcNum;                         // expected package checksum
};
