// The package checksum by carry-less-multiply folding, where the CPU has the
// instruction.
#pragma once

#include <cstddef>
#include <cstdint>

// True when this CPU can run UPDATE_CrcFoldUpdate.
bool UPDATE_CrcFoldAvailable();
// Continues a package checksum over `len` bytes (see UPDATE_CrcUpdate). Only where
// UPDATE_CrcFoldAvailable() is true.
uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc);
