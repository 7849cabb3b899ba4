// The recorder's eMMC writer: writes a region of a file into the eMMC, a plain file
// (/dev/mmcblk0) at the image's flash offset. Numbers are 0x hexadecimal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim_call.h"

namespace {
constexpr const char* EMMC_DEVICE = "/dev/mmcblk0";
// "OFFSET" or "OFFSET once": the byte at OFFSET of the eMMC is stored inverted by every
// write that covers it (once: the next one only), and the write still succeeds.
constexpr const char* FLIP_CONTROL = "/.sim/flip/mmcwrite";

void apply_flip(uint64_t from, uint64_t length) {
    std::FILE* control = std::fopen(FLIP_CONTROL, "r");
    if (control == nullptr) {
        return;
    }
    unsigned long long at = 0;
    char once[8] = "";
    const int fields = std::fscanf(control, "%llu %7s", &at, once);
    std::fclose(control);
    if (fields < 1 || at < from || at - from >= length) {
        return;
    }
    int fd = open(EMMC_DEVICE, O_RDWR | O_CLOEXEC);
    unsigned char byte = 0;
    if (fd >= 0 && pread(fd, &byte, 1, static_cast<off_t>(at)) == 1) {
        byte ^= 0xff;
        (void)!pwrite(fd, &byte, 1, static_cast<off_t>(at));
    }
    if (fd >= 0) {
        close(fd);
    }
    if (std::strcmp(once, "once") == 0) {
        std::remove(FLIP_CONTROL);
    }
}
}  // namespace

int main(int argc, char** argv) {
    const char* name = "mmcwrite";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    // The optional word "ext4" marks a file-system image; it changes nothing here.
    int first = argc == 7 && std::strcmp(argv[2], "ext4") == 0 ? 3 : 2;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t flash_offset = 0;
    uint64_t part_size = 0;
    if (argc != first + 4 || !simtool::parse_hex_number(argv[first], &offset) ||
        !simtool::parse_hex_number(argv[first + 1], &length) ||
        !simtool::parse_hex_number(argv[first + 2], &flash_offset) ||
        !simtool::parse_hex_number(argv[first + 3], &part_size)) {
        simtool::refuse(name,
                        "mmcwrite FILE [ext4] 0xFILEOFFSET 0xLENGTH 0xFLASHOFFSET 0xPARTSIZE");
    }
    if (length > part_size) {
        simtool::die(name, "image of %llu bytes does not fit the partition of %llu bytes",
                     static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(part_size));
    }
    uint64_t size = 0;
    if (!simtool::file_size(argv[1], &size)) {
        simtool::die(name, "%s: %s", argv[1], std::strerror(errno));
    }
    if (offset > size || length > size - offset) {
        simtool::die(name, "%s: region lies past the end of the file", argv[1]);
    }
    if (!simtool::copy_region(argv[1], offset, length, EMMC_DEVICE, flash_offset, false)) {
        simtool::die(name, "%s: %s", EMMC_DEVICE, std::strerror(errno));
    }
    apply_flip(flash_offset, length);
    return 0;
}
