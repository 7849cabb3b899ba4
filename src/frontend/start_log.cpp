#include "frontend/start_log.h"

#include <cstddef>
#include <cstdio>

#include "frontend/parse_args.h"
#include "orchestration/run_setup.h"
#include "shared/update_request.h"
#include "support/log.h"

void UPDATE_LogStart(int argc, char** argv, const UpdateRequest* request) {
    // The joined command line is cut at 511 characters; an element that does not fit
    // whole is cut too, so the line always shows the words it starts with.
    char line[512] = {0};
    size_t used = 0;
    bool mask_next = false;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        const char* word = mask_next ? PASSWORD_MASK : argv[i];
        mask_next = UPDATE_TakesPassword(argv[i]);
        int n = std::snprintf(line + used, sizeof line - used, "%s ", word);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof line - 1) {
            used = sizeof line - 1;
            break;
        }
        used += static_cast<size_t>(n);
    }
    line[sizeof line - 1] = '\0';
    UPDATE_LOG("Start update process: %s\n", line);
    UPDATE_LOG_FILE("TransType:%u, UpdateType:%u, ForceFlag:%u, remote:%s, user:%s, password:%s\n",
                    request->TransType, request->UpdateType, request->ForceFlag, request->Remote,
                    request->User, PASSWORD_MASK);
    UPDATE_LogRunSetup();
}
