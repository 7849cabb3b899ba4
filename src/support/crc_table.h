// The package checksum by table lookups: the method for CPUs without a carry-less
// multiply (the recorder's ARMv7), and the tail of the folding method.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a package checksum over `len` bytes (see UPDATE_CrcUpdate).
uint32_t UPDATE_CrcTableUpdate(const void* buf, size_t len, uint32_t crc);
