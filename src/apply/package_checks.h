// What a pass makes sure of before anything from the package is run or written.
#pragma once

#include <cstdint>

struct SUB_IMAGE_TABLE_S;

// The checksum the package's own head announces (0 when it announces none), for a
// package that has not been through the upgrade decision.
uint32_t UPDATE_AnnouncedCrc(const char* pszBinFile);
// The package checksum rule, tested before anything from the package runs or changes
// the device: the payload must match `crcNum`; a forced run skips the test only for a
// head without a checksum field (a head that cannot be read counts as carrying one).
// Then the package's signature (UPDATE_CheckSignature), which forcing never skips.
// 0, -4 after "update check crc failed." or -1 after the signature's refusal, with the
// progress and temporary files removed.
int UPDATE_CheckPackageCrc(uint32_t crcNum, int forceFlag, const char* pszBinFile);
// 0 when every present image of the table lies inside the package's payload; -1, with
// a message naming the first entry that does not, otherwise. A table that passes can be
// written entry by entry without finding a later image unreadable.
int UPDATE_CheckImageBounds(const char* pszBinFile, const SUB_IMAGE_TABLE_S* table);
// What a pass and the pass-through relaunch test before a package's tool runs or an
// image is written: the checksum rule, then the table's entries. 0, -4 or -1.
int UPDATE_CheckPackage(uint32_t crcNum, int forceFlag, const char* pszBinFile,
                        const SUB_IMAGE_TABLE_S* table);
