// The recorder's service control, as far as the update tool uses it: stopping the board
// agent. The call is recorded; there is no agent to stop.
#include <cstring>

#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "mt";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    const char* const kExpected[] = {"boardagent", "set", "smart", "stop"};
    bool ok = argc == 5;
    for (int i = 1; ok && i < argc; ++i) {
        ok = std::strcmp(argv[i], kExpected[i - 1]) == 0;
    }
    if (!ok) {
        simtool::refuse(name, "mt boardagent set smart stop");
    }
    return 0;
}
