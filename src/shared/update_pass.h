// One package pass: what the worker hands to the package application, and what the
// slave-image step reads back.
#pragma once

#include <cstdint>

struct SUB_IMAGE_TABLE_S;
struct UpdateRequest;

// Image names are at most "SlaveProgram.bin"; the field leaves room to spare.
inline constexpr int UPDATE_PASS_NAME_SIZE = 32;

struct UPDATE_PASS_S {
    const UpdateRequest* Request;            // read only: UpdateType, ForceFlag
    uint32_t Types;                          // image type bits of the current pass
    char Name[UPDATE_PASS_NAME_SIZE];        // "All.bin" or the pass type's image name
    const char* pszBinFile;                  // the package file; owned by the worker
    const SUB_IMAGE_TABLE_S* pstFileStruct;  // the package's table; owned by the worker
    uint32_t CrcNum;                         // expected package checksum
    bool FirstStage;                         // hand the pass to the package's own tool
};
