// Whether a package may be installed on this board, and whether the update crosses the
// release at which the slave chip's boot loader environment changes.
#pragma once

#include <cstdint>

#include "shared/recorded_versions.h"

struct SUB_IMAGE_TABLE_S;

// 0 when the package may be installed; -2 when the version file cannot be read or the
// package is not newer; -3 when the board is not in the compatibility list. `head` (256
// bytes) and `compatlist` (1792 bytes) are split in place. `puCrcNum` receives the
// announced checksum, and keeps its value when the head has no fourth field.
int UPDATE_CheckUpdateValid(int ForceFlag, char* head, char* compatlist,
                            const SUB_IMAGE_TABLE_S* table, uint32_t* puCrcNum);
// 0 when the board type matches one of the first 64 entries of the list (each on its
// first 19 characters), -1 otherwise. The list (at most 1792 bytes) is split in place.
int UPDATE_CheckBoardCompatible(char* compatlist, const char* pszBoardType);
// 1 when the update goes from a release below 19 to one at or above 19 on product line
// 31, else 0.
int UPDATE_NeedSlaveUbootUp();
// 1 when the update goes from a release at or above 19 to one below 19 on product line
// 31, else 0.
int UPDATE_NeedSlaveUbootDown();
