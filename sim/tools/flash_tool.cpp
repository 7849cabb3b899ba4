// The recorder's logo and resource writer: "flash_tool w FILE" stores the file in its
// place on the device, here a copy under /.sim/flash_tool/ by its base name.
#include <cerrno>
#include <cstring>
#include <string>

#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "flash_tool";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    if (argc != 3 || std::strcmp(argv[1], "w") != 0) {
        simtool::refuse(name, "flash_tool w FILE");
    }
    std::string dir = std::string(simtool::SIM_STATE_DIR) + "/flash_tool";
    if (!simtool::make_dirs(dir) ||
        !simtool::copy_file(argv[2], dir + "/" + simtool::base_name(argv[2]))) {
        simtool::die(name, "%s: %s", argv[2], std::strerror(errno));
    }
    return 0;
}
