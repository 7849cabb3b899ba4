/*
 * Syncs before each signal to init, so that buffered writes are handed to storage first; the
 * board's reset file is written only if the process outlives all three.
 */
#include "orchestration/reboot.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "support/device_tools.h"
#include "support/stdio_holders.h"
#include "support/test_pause.h"

void UPDATE_Reboot() {
    for (unsigned delay : {6u, 2u, 1u}) {
        UPDATE_Pause(UPDATE_PAUSE_E::Reboot, delay);
        sync();
        kill(1, SIGTERM);
    }
    if (UniqueFile reset{std::fopen(PROC_RMC_TEST, "w")}) {
        std::fputc('r', reset.get());
    }
}
