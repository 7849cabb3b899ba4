// The recorder's UBI volume updater: the volume is a file holding the volume's data,
// replaced as a whole by the region.
#include <cerrno>
#include <cstring>

#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "ubiupdatevol";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    uint64_t offset = 0;
    uint64_t length = 0;
    if (argc != 7 || argv[1][0] == '-' || std::strcmp(argv[2], "--skip") != 0 ||
        !simtool::parse_number(argv[3], &offset) || std::strcmp(argv[4], "-s") != 0 ||
        !simtool::parse_number(argv[5], &length)) {
        simtool::refuse(name, "ubiupdatevol VOLUME --skip FILEOFFSET -s LENGTH FILE");
    }
    uint64_t size = 0;
    if (!simtool::file_size(argv[6], &size)) {
        simtool::die(name, "%s: %s", argv[6], std::strerror(errno));
    }
    if (offset > size || length > size - offset) {
        simtool::die(name, "%s: region lies past the end of the file", argv[6]);
    }
    if (!simtool::copy_region(argv[6], offset, length, argv[1], 0, true)) {
        simtool::die(name, "%s: %s", argv[1], std::strerror(errno));
    }
    return 0;
}
