#include "frontend/update_main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bootenv/env_update.h"
#include "frontend/applets.h"
#include "frontend/parse_args.h"
#include "frontend/relocation.h"
#include "frontend/start_log.h"
#include "orchestration/check_remote.h"
#include "orchestration/package_update.h"
#include "orchestration/reboot.h"
#include "orchestration/relaunch.h"
#include "orchestration/run_setup.h"
#include "orchestration/single_image_update.h"
#include "orchestration/usage.h"
#include "orchestration/worker.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "version/identity.h"
#include "version/version_report.h"

char szExtraPara[UPDATE_PARA_SIZE];

namespace {

// Closes the log on every way out once it has been opened.
struct LogSession {
    ~LogSession() { UPDATE_CloseLog(); }
};

int AnswerInformation(const UpdateRequest& request) {
    switch (request.InfoKind) {
        case INFO_INNERVERSION:
        case INFO_VERSION:
            UPDATE_PrintVersion(request.InfoKind);
            break;
        case INFO_HELP:
            UPDATE_Usage();
            break;
        default:
            break;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int UPDATE_Main(int argc, char** argv) {
    std::memset(szExtraPara, 0, sizeof szExtraPara);
    if (UPDATE_StartRun() != 0) {
        return -1;
    }
    if (argc <= 1) {
        UPDATE_Usage();
        return -1;
    }
    if (argv[1][0] != '-') {
        if (AppletEntry entry = UPDATE_FindApplet(argv[1])) {
            return entry(argc - 1, argv + 1);
        }
    }

    std::unique_ptr<UpdateRequest> request(new (std::nothrow) UpdateRequest{});
    if (!request) {
        UPDATE_Reboot();
        return -1;
    }
    const bool understood = UPDATE_ParseArgs(argc, argv, request.get(), szExtraPara) != -1;
    if (understood && request->FixFlag == 1) {
        return update_nvram_UpdateEnv(request->FixMode & 0xff);
    }
    if (understood && request->UpdateType == 0) {
        return AnswerInformation(*request);
    }
    // Before anything the running update uses is replaced: the relocated copy, the
    // package, the package's tool. A refused run leaves no trace at all.
    if (FUNC_CountPid(argv[0]) >= 2) {
        UPDATE_LOG_CONSOLE("Update is running, please wait.\n");
        return -1;
    }
    if (!understood) {
        return UPDATE_RelaunchFromPackage(request.get(), szExtraPara);
    }
    if (RelocateUpdate(argv) != 0) {
        request.reset();
        UPDATE_Reboot();
        return -1;
    }

    LogSession log;
    if (UPDATE_OpenLog() != 0) {
        UPDATE_LOG_CONSOLE("Open log file %s failed\n", UPDATE_LOG_PATH);
    }
    UPDATE_LogStart(argc, argv, request.get());
    int ret = UPDATE_CheckRemote(request.get());
    if (ret != 0) {
        UPDATE_TellCause();
        return ret;
    }
    if (request->DebugFlag == 1) {
        return UPDATE_RunSingleImage(request);
    }
    ret = UPDATE_RunPackageUpdate(request.get());
    if (UPDATE_WorkerRunning()) {
        // A stalled worker still reads the request: it stays until the process ends.
        (void)request.release();
    }
    return ret;
}
