// The recorder's NAND writer: writes a region of a file to a NAND partition from its
// start. -p and -o write the same way here: out-of-band data is not modelled.
#include <cstring>

#include "nand_region_writer.h"
#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "nandwrite";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    uint64_t offset = 0;
    uint64_t length = 0;
    if (argc != 9 || (std::strcmp(argv[1], "-p") != 0 && std::strcmp(argv[1], "-o") != 0) ||
        std::strcmp(argv[3], "-g") != 0 || !simtool::parse_number(argv[4], &offset) ||
        std::strcmp(argv[5], "-l") != 0 || !simtool::parse_number(argv[6], &length) ||
        std::strcmp(argv[7], "-m") != 0) {
        simtool::refuse(name, "nandwrite -p|-o DEVICE -g FILEOFFSET -l LENGTH -m SOURCEFILE");
    }
    return simtool::write_nand_region(name, argv[2], argv[8], offset, length);
}
