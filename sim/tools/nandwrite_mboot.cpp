// The recorder's boot loader writer: writes a region of a file to the boot partition
// /dev/mtd1, the way nandwrite does.
#include <cstring>

#include "nand_region_writer.h"
#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "nandwrite_mboot";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    uint64_t offset = 0;
    uint64_t length = 0;
    if (argc != 7 || std::strcmp(argv[1], "-g") != 0 || !simtool::parse_number(argv[2], &offset) ||
        std::strcmp(argv[3], "-l") != 0 || !simtool::parse_number(argv[4], &length) ||
        std::strcmp(argv[5], "-m") != 0) {
        simtool::refuse(name, "nandwrite_mboot -g FILEOFFSET -l LENGTH -m SOURCEFILE");
    }
    return simtool::write_nand_region(name, "/dev/mtd1", argv[6], offset, length);
}
