// CPUs without a folding method here (the recorder's ARMv7): the table method only.
#include "support/crc_fold.h"

#include "support/crc_table.h"

#if !defined(CRC_FOLD_PCLMUL) && !defined(CRC_FOLD_PMULL)

bool UPDATE_CrcFoldCpuHas() {
    return false;
}

uint32_t UPDATE_CrcFoldUpdate(const void* buf, size_t len, uint32_t crc) {
    return UPDATE_CrcTableUpdate(buf, len, crc);
}

size_t UPDATE_CrcFoldKernels(const CrcFoldKernel** kernels) {
    *kernels = nullptr;
    return 0;
}

#endif
