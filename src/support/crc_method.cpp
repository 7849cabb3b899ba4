// The package checksum's method, chosen once per process. Apart from the rest of the
// checksum code, so that the methods build and run on their own (the arm64 checks).
#include <cstdlib>
#include <cstring>

#include "support/crc.h"
#include "support/crc_fold.h"
#include "support/crc_table.h"

namespace {

// An emulator offers no ARMv8 CPU without PMULL: a test build can ask for the table
// method instead, so that it is checked as the chosen one there too.
bool TableAskedFor() {
#if UPDATE_TEST_CRC_CHOICE
    const char* method = std::getenv("UPDATE_TEST_CRC");
    return method != nullptr && std::strcmp(method, "table") == 0;
#else
    return false;
#endif
}

}  // namespace

bool UPDATE_CrcFoldAvailable() {
    // The CPU does not change under a running program.
    static const bool available = UPDATE_CrcFoldCpuHas() && !TableAskedFor();
    return available;
}

uint32_t UPDATE_CrcUpdate(const void* buf, size_t len, uint32_t crc) {
    static const auto method =
        UPDATE_CrcFoldAvailable() ? UPDATE_CrcFoldUpdate : UPDATE_CrcTableUpdate;
    return method(buf, len, crc);
}
