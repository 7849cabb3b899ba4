// The package's second name during a handover: the relaunched tool removes
// /tmp/Program.bin when it ends, and the link keeps the data for the next pass.
#pragma once

#include <cstdint>

inline constexpr int LINK_PATH_SIZE = 513;

struct UPDATE_LINK_S {
    char LinkPath[LINK_PATH_SIZE];  // "<package directory>/ln<pass name>"
    char BinPath[LINK_PATH_SIZE];   // "<package directory>/Program.bin"
    int32_t Linked;                 // 1 when this pass created LinkPath
};

// Creates LinkPath as a hard link to BinPath. 0, or -1 when it cannot be made.
int UPDATE_LinkPackage(const UPDATE_LINK_S* link);
