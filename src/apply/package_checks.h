// What a pass makes sure of before anything from the package is run or written.
#pragma once

#include <cstdint>

struct SUB_IMAGE_TABLE_S;

// 1 when the package's head carries a checksum field (its fourth), 0 when it does not.
// A head that cannot be read counts as carrying one, so that the test runs and fails.
int UPDATE_HeadAnnouncesCrc(const char* pszBinFile);
// The checksum test of a pass, then the signature check: a forced run skips the checksum
// only for a head without a checksum field. 0, -4 after "update check crc failed." or -1
// after the signature's refusal, with the progress and temporary files removed.
int UPDATE_CheckPassCrc(uint32_t crcNum, int forceFlag, const char* pszBinFile);
// The same test against the checksum the package's own head announces, for a package
// that has not been through the upgrade decision.
int UPDATE_CheckHeadCrc(int forceFlag, const char* pszBinFile);
// 0 when every present image of the table lies inside the package's payload; -1, with
// a message naming the first entry that does not, otherwise. A table that passes can be
// written entry by entry without finding a later image unreadable.
int UPDATE_CheckImageBounds(const char* pszBinFile, const SUB_IMAGE_TABLE_S* table);
