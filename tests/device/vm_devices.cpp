#include "device/vm_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/platform.h"
#include "support/platform_fd.h"

namespace vm_devices {

namespace {

// A file that cannot be read gives an empty line, which makes the checks below refuse.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The sysfs directory of the MTD device behind a character node (the VM renumbers the
// nodes to the recorder's numbers, so it comes from the node's minor number).
std::string sysfs_dir(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return "";
    }
    return "/sys/class/mtd/mtd" + std::to_string(minor(st.st_rdev) / 2);
}

std::string driver_name(const std::string& node) {
    const std::string dir = sysfs_dir(node);
    return dir.empty() ? "" : first_line(dir + "/name");
}

constexpr const char* kMtdramName = "mtdram test device";

bool in_vm() {
    return first_line("/proc/cmdline").find("vmtest.script=") != std::string::npos;
}

}  // namespace

bool simulated_nand(const std::string& node) {
    // Searching backwards from position 0 makes this a prefix test; further text may follow the
    // name.
    return in_vm() && driver_name(node).rfind("NAND simulator", 0) == 0;
}

bool mtdram(const std::string& node) {
    return in_vm() && driver_name(node) == kMtdramName;
}

// The VM names the partitions it adds to mtdram after it ("mtdram test device window").
bool mtdram_partition(const std::string& node, uint64_t* offset) {
    const std::string name = driver_name(node);
    if (!in_vm() || name == kMtdramName || name.rfind(kMtdramName, 0) != 0) {
        return false;
    }
    const std::string text = first_line(sysfs_dir(node) + "/offset");
    char* end = nullptr;
    *offset = std::strtoull(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

bool find(Devices* devices, std::string* why_not) {
    const char* nand = std::getenv("VM_MTD_NAND");
    const char* nor = std::getenv("VM_MTD_NOR");
    const char* window = std::getenv("VM_MTD_NOR_WINDOW");
    if (!in_vm() || nand == nullptr) {
        *why_not = "runs only in the test VM (scripts/vm-test.sh)";
        return false;
    }
    if (!simulated_nand(nand)) {
        *why_not = std::string(nand) + " is not nandsim's";
        return false;
    }
    if (nor != nullptr && !mtdram(nor)) {
        *why_not = std::string(nor) + " is not mtdram's";
        return false;
    }
    uint64_t window_offset = 0;
    if (window != nullptr && (nor == nullptr || !mtdram_partition(window, &window_offset))) {
        *why_not = std::string(window) + " is not a partition of mtdram's";
        return false;
    }
    *devices = {nand, nor != nullptr ? nor : "", window != nullptr ? window : "", window_offset};
    return true;
}

std::vector<unsigned char> contents(const std::string& device) {
    UniqueMtdFd fd(platform::mtd_open(device.c_str(), O_RDONLY));
    mtd_info_user info{};
    if (!fd.valid() || platform::mtd_get_info(fd.get(), &info) != 0) {
        return {};
    }
    std::vector<unsigned char> bytes(info.size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = platform::mtd_read(fd.get(), bytes.data() + done, bytes.size() - done);
        // Short reads are continued, but an early end or an error gives an empty result, never a
        // partial one.
        if (n <= 0) {
            return {};
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

bool fill(const std::string& device, const std::vector<unsigned char>& bytes) {
    UniqueMtdFd fd(platform::mtd_open(device.c_str(), O_RDWR));
    mtd_info_user info{};
    if (!fd.valid() || platform::mtd_get_info(fd.get(), &info) != 0 || bytes.size() > info.size) {
        return false;
    }
    for (uint32_t start = 0; start < info.size; start += info.erasesize) {
        loff_t offset = start;
        if (platform::mtd_get_bad_block(fd.get(), &offset) > 0) {
            // The bytes meant for a bad block are dropped, not shifted: later blocks keep their
            // own offsets.
            continue;
        }
        erase_info_user e{start, info.erasesize};
        if (platform::mtd_erase(fd.get(), &e) != 0) {
            return false;
        }
        // Blocks past the end of bytes are only erased. With 0x30000 bytes and blocks of 0x20000,
        // the second block gets 0x10000 bytes and the third none.
        size_t end = std::min<size_t>(bytes.size(), start + info.erasesize);
        if (start < end && (platform::mtd_seek(fd.get(), start, SEEK_SET) != start ||
                            platform::mtd_write(fd.get(), bytes.data() + start, end - start) !=
                                static_cast<ssize_t>(end - start))) {
            return false;
        }
    }
    return true;
}

}  // namespace vm_devices
