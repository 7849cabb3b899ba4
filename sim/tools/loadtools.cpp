// The recorder's information loader: "loadtools FILE ManuInfo|CfgInfo" stores the file
// in the device, here a copy at /.sim/loadtools/ManuInfo or /.sim/loadtools/CfgInfo (the
// device holds one of each; a later load replaces the earlier one).
#include <cerrno>
#include <cstring>
#include <string>

#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "loadtools";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    if (argc != 3 ||
        (std::strcmp(argv[2], "ManuInfo") != 0 && std::strcmp(argv[2], "CfgInfo") != 0)) {
        simtool::refuse(name, "loadtools FILE ManuInfo|CfgInfo");
    }
    std::string dir = std::string(simtool::SIM_STATE_DIR) + "/loadtools";
    if (!simtool::make_dirs(dir) || !simtool::copy_file(argv[1], dir + "/" + argv[2])) {
        simtool::die(name, "%s: %s", argv[1], std::strerror(errno));
    }
    return 0;
}
