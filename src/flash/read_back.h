// The check after a partition write: the partition read back through the path the boot
// loader and the kernel read it by, compared with the image's bytes in the file.
#pragma once

#include <cstdint>
#include <string>

struct READ_BACK_S {
    const char* Partition;  // the partition's own device, which the cause names
    const char* Device;     // what is read: the partition, or the whole device holding it
    bool Mtd;               // through MTD, block by block, skipping bad blocks
    uint64_t DeviceOffset;  // where the image starts on the device
    const char* File;       // the package (or the fetched image)
    uint32_t FileOffset;
    uint32_t FileLength;
    uint32_t Attempt;  // for the status report, from 1
};

// Whether this build reads partitions back after writing them.
bool UPDATE_ReadBackEnabled();
// 0 when the device holds the image (an MTD device's last page padded with 0xFF, as the
// writer pads it); -1 otherwise, with the cause (the partition and the image's first
// differing byte) logged, reported as the step's cause and left in `cause`.
int UPDATE_ReadBack(const READ_BACK_S& target, std::string* cause);
