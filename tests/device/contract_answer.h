// What a device request answered, as the contract tables (MTD and eMMC partitions)
// record it for the model's column and the kernel's.
#pragma once

#include <cstdint>

namespace device_contract {

// Its result (-1 on failure, with `error` its errno) and, for a read, the byte that
// every byte read must hold (-2 when they differ).
struct Answer {
    int64_t result = 0;
    int error = 0;
    int bytes = -1;  // -1: not checked
};

constexpr Answer ok(int64_t result = 0) {
    return {result, 0, -1};
}
constexpr Answer fails(int error) {
    return {-1, error, -1};
}
constexpr Answer reads(int64_t count, int byte) {
    return {count, 0, byte};
}

}  // namespace device_contract
