// Runs the eMMC partition contract's requests on WHOLE and its partition WINDOW and
// prints each answer, one "RESULT ERRNO BYTES" line per step in the table's order, for
// a test outside the recorder to compare.
//
//   block_window_runner WHOLE WINDOW
#include <cstdio>

#include "device/block_window_contract.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: block_window_runner WHOLE WINDOW\n");
        return 2;
    }
    const block_window_contract::Devices devices{argv[1], argv[2]};
    for (const block_window_contract::Case& c : block_window_contract::cases()) {
        for (const block_window_contract::Answer& a : block_window_contract::run_case(c, devices)) {
            std::printf("%s\n", block_window_contract::text(a).c_str());
        }
    }
    return 0;
}
