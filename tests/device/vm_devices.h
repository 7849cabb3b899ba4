// The devices of the test VM (scripts/vm-test.sh), for the device build's tests. They
// erase and write what they are given, so they accept only nandsim and mtdram devices
// and only inside the VM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm_devices {

struct Devices {
    std::string nand;        // nandsim: the key 7 ActiveX partition, its block 3 bad
    std::string nor;         // mtdram; empty where the VM's kernel has none
    std::string nor_window;  // a partition added to mtdram; empty with `nor`
    uint64_t nor_window_offset = 0;
};

// The VM's devices, or false with the reason in *why_not when this is not the test VM or
// a device is not the simulator's.
bool find(Devices* devices, std::string* why_not);

// True inside the test VM for a node of nandsim's.
bool simulated_nand(const std::string& node);
// True inside the test VM for the node of mtdram's whole device.
bool mtdram(const std::string& node);
// True inside the test VM for the node of a partition of mtdram's; *offset receives
// where it starts in mtdram.
bool mtdram_partition(const std::string& node, uint64_t* offset);

// The device's contents, read through the platform seam.
std::vector<unsigned char> contents(const std::string& device);
// Erases every good block and writes `bytes` from offset 0 (whole pages).
bool fill(const std::string& device, const std::vector<unsigned char>& bytes);

}  // namespace vm_devices
