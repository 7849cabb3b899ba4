// The package checksum by carry-less-multiply folding, where the CPU has the
// instruction.
#pragma once

#include <cstddef>
#include <cstdint>

// The CPUs with a folding method, each in a file of its own; every other CPU has the
// table method only (crc_fold_none.cpp).
#if defined(__x86_64__)
#define CRC_FOLD_PCLMUL 1
#elif defined(__aarch64__) && defined(__linux__) && !defined(__ARM_BIG_ENDIAN)
#define CRC_FOLD_PMULL 1
#endif

// True when this CPU has the carry-less multiply that UPDATE_CrcFoldUpdate needs.
bool UPDATE_CrcFoldCpuHas();
// True when UPDATE_CrcUpdate uses the folding method: the CPU has the multiply, and (in a
// test build only) UPDATE_TEST_CRC=table does not ask for the table method.
bool UPDATE_CrcFoldAvailable();
// Continues a package checksum over `len` bytes (see UPDATE_CrcUpdate) with the widest
// folding kernel this CPU runs. Only where UPDATE_CrcFoldAvailable() is true.
uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc);

// One folding kernel: UPDATE_CrcFoldUpdate picks one of them at run time, so the checks
// drive each one that the CPU runs, not only the one it picks.
struct CrcFoldKernel {
    const char* name;
    uint32_t (*update)(const void* buf, size_t len, uint32_t crc);
};
// The kernels this CPU runs, narrowest first (none without the multiply); their count.
size_t UPDATE_CrcFoldKernels(const CrcFoldKernel** kernels);
