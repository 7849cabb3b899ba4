#include "orchestration/worker.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "acquisition/bin_path.h"
#include "acquisition/package_hold.h"
#include "acquisition/remote_fetch.h"
#include "acquisition/transport.h"
#include "apply/apply_package.h"
#include "apply/package_checks.h"
#include "bootenv/env_store.h"
#include "bootenv/env_update.h"
#include "flash/layout.h"
#include "orchestration/confirm.h"
#include "orchestration/progress_file.h"
#include "orchestration/status_file.h"
#include "orchestration/update_record.h"
#include "orchestration/update_status.h"
#include "package/subimage_table.h"
#include "shared/package_format.h"
#include "shared/update_request.h"
#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/runner.h"
#include "support/temp_files.h"
#include "version/upgrade_decision.h"

namespace {

std::atomic<bool> g_workerRunning{false};

struct ThreadStart {
    UPDATE_THREAD_FN Routine;
    void* Arg;
};

// Runs the routine and then marks the worker's end, after everything the routine held
// has been released.
void* RunMarked(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    void* result = start.Routine(start.Arg);
    g_workerRunning.store(false);
    g_workerRunning.notify_all();
    UPDATE_SignalStatus();
    return result;
}

bool StopsServices(uint16_t trans) {
    const TRANSPORT_S* t = UPDATE_FindTransport(trans);
    return t != nullptr && t->StopsServicesFirst;
}

// The boot environment steps before a boot loader or slave boot loader change. 0, or the
// failure already reported.
int PrepareBootEnv(uint32_t types) {
    if ((types & UPDATE_TYPE_UBOOT) != 0) {
        if (update_nvram_NeedUpdateEnv() == 1) {
            int ret = update_nvram_UpdateEnvCrc();
            if (ret != 0) {
                UPDATE_LOG("\nfailed to update back env iRet %d.\n", ret);
                UPDATE_SetCause("the boot environment could not be rewritten (%d)", ret);
                return -1;
            }
            UPDATE_LOG("\nsuccess to update envcrc bakenvcrc. \n");
        } else {
            UPDATE_LOG("\nno need to update envcrc bakenvcrc. \n");
        }
    }
    if (UPDATE_NeedSlaveUbootDown() == 1) {
        int ret = update_nvram_UpdateEnv(0);
        if (ret != 0) {
            UPDATE_LOG("failed to update back env iRet %d.\n", ret);
            UPDATE_SetCause("the boot environment could not be rewritten (%d)", ret);
            return -1;
        }
    }
    return 0;
}

// Whether the boot environment steps would change anything for `types`.
bool BootEnvWouldChange(uint32_t types) {
    return ((types & UPDATE_TYPE_UBOOT) != 0 && update_nvram_NeedUpdateEnv() == 1) ||
           UPDATE_NeedSlaveUbootDown() == 1;
}

// What the worker holds while it goes through its steps; all of it is released when the
// worker ends.
struct WorkerRun {
    explicit WorkerRun(const UpdateRequest& r) : request(r) {}

    const UpdateRequest& request;
    std::unique_ptr<char[]> compatlist;
    char serverName[UPDATE_PATH_SIZE] = {};
    char localPath[UPDATE_PATH_SIZE] = {};
    char head[PACKAGE_HEAD_SIZE] = {};
    SubImageTablePtr table;
    uint32_t crcNum = 0;
    bool copied = false;  // localPath is the copy this run made
};

// Fetches the package, reads its head and its sub-image table. 0 or the failure code.
int FetchPackage(WorkerRun& run) {
    const UpdateRequest& r = run.request;
    run.compatlist.reset(new (std::nothrow) char[PACKAGE_COMPATLIST_SIZE]());
    if (!run.compatlist) {
        UPDATE_LOG("compare version failed.\n");
        return -1;
    }
    if (UPDATE_FetchesPackage(r.TransType)) {
        UPDATE_ReportState(UPDATE_STATE_E::Fetching);
    }
    UPDATE_GetBinPath(&r, run.serverName, run.localPath);
    int ret = UPDATE_GetRemoteBin(r.TransType, r.Remote, r.User, r.Password, run.serverName, r.Url);
    if (ret != 0) {
        UPDATE_LOG("Get remote bin file failed.\n");
        UPDATE_LOG("compare version failed.\n");
        return ret;
    }
    // From here on every step reads this one file, head included.
    const int held = UPDATE_HoldPackage(run.localPath, sizeof run.localPath);
    if (held < 0) {
        return -1;
    }
    run.copied = held == 1;
    ret = UPDATE_ReadVersionHead(run.localPath, run.head, run.compatlist.get());
    if (ret != 0) {
        UPDATE_LOG("compare version failed.\n");
        return ret;
    }
    UPDATE_ReportState(UPDATE_STATE_E::Checking);
    run.table = UPDATE_ReadSubImageTable(run.localPath);
    if (!run.table) {
        UPDATE_LOG("update failed! please try again!\n");
        UPDATE_SetCause("the sub-image table of %s cannot be read: not a whole package",
                        run.localPath);
        return -1;
    }
    return 0;
}

// The operator's word before a boot loader change, and the upgrade decision.
int AcceptPackage(WorkerRun& run) {
    const uint32_t types = run.request.UpdateType;
    if ((types & UPDATE_TYPE_UBOOT) != 0 && !UPDATE_IsFirstStage(types)) {
        UPDATE_LOG("warning: it will be a risk to update u-boot!");
        if (UPDATE_Confirm() != 0) {
            UPDATE_LOG("\r\nuser quit updating u-boot.bin!\n");
            UPDATE_SetCause("the boot loader update was not confirmed (answer y or yes)");
            return -1;
        }
    }
    int ret = UPDATE_CheckUpdateValid(run.request.ForceFlag, run.head, run.compatlist.get(),
                                      run.table.get(), &run.crcNum);
    if (ret != 0) {
        UPDATE_LOG("check update valid failed.\n");
    }
    return ret;
}

UPDATE_PASS_S PassOf(WorkerRun& run) {
    UPDATE_PASS_S pass = {};
    pass.Request = &run.request;
    pass.pszBinFile = run.localPath;
    pass.pstFileStruct = run.table.get();
    pass.CrcNum = run.crcNum;
    return pass;
}

// Whether every image the update would write can be read from the package and fits its
// partition. 0 or -1.
int CheckFits(WorkerRun& run) {
    if (UPDATE_CheckImageBounds(run.localPath, run.table.get()) != 0) {
        return -1;
    }
    UPDATE_PASS_S pass = PassOf(run);
    return UPDATE_CheckPackageFits(&pass);
}

// The environment is rewritten before any image is written, so only for a package that
// passes the checksum rule and its signature and whose images fit: a refused package
// must not leave the running boot loader with an environment made for another one. A
// check-only run changes nothing.
int KeepBootEnvConsistent(WorkerRun& run) {
    const uint32_t types = run.request.UpdateType;
    if (run.request.CheckFlag == 1) {
        UPDATE_LOG_FILE("check only: the boot environment is left as it is\n");
        return 0;
    }
    if (BootEnvWouldChange(types)) {
        // -4 for the checksum, -1 for the signature.
        const int ret = UPDATE_CheckPackageCrc(run.crcNum, run.request.ForceFlag, run.localPath);
        if (ret != 0) {
            return ret;
        }
        if (CheckFits(run) != 0) {
            return -1;
        }
    }
    return PrepareBootEnv(types) != 0 ? -1 : 0;
}

// A check-only run ends after the checks a real run makes before its first erase, with
// the package left unwritten.
void FinishCheckOnly(WorkerRun& run) {
    int ret = UPDATE_CheckPackageCrc(run.crcNum, run.request.ForceFlag, run.localPath);
    if (ret == 0 && CheckFits(run) != 0) {
        ret = -1;
    }
    run.table.reset();
    if (ret != 0) {
        UPDATE_ReportFail(ret);
        return;
    }
    // A check leaves no copy of a package that stays where it was.
    if (run.copied) {
        ::unlink(PATH_PACKAGE);
    }
    UPDATE_SetStatus(0, 0, 1);
}

int ApplyPackage(WorkerRun& run) {
    if (ServicesStopped == 0) {
        UPDATE_StopServices();
    }
    UPDATE_PASS_S pass = PassOf(run);
    int ret = UPDATE_ApplyPackage(&pass);
    if (ret != 0) {
        UPDATE_LOG("update failed! please try again!, ulRet=%d\n", ret);
    }
    return ret;
}

void FinishUpdate(WorkerRun& run) {
    const uint32_t types = run.request.UpdateType;
    UPDATE_PublishProgress(99);
    if (run.request.CheckFlag == 0) {
        UPDATE_PublishProgress(UPDATE_PROGRESS_DONE);
    }
    if (UPDATE_IsWholeUpdate(types)) {
        // The head was split in place by the decision: it now reads as its field 0.
        UPDATE_WriteRecord(run.head);
    }
    UPDATE_LOG("done!\n");
    run.table.reset();
    UPDATE_CleanTemp();
}

}  // namespace

int UPDATE_StartThread(UPDATE_THREAD_FN routine, void* request) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return -1;
    }
    int ret = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new (std::nothrow) ThreadStart{routine, request};
    if (ret == 0 && start != nullptr) {
        g_workerRunning.store(true);
        pthread_t thread;
        ret = pthread_create(&thread, &attr, RunMarked, start);
        if (ret != 0) {
            g_workerRunning.store(false);
            delete start;
        }
    } else {
        ret = -1;
        delete start;
    }
    pthread_attr_destroy(&attr);
    return ret == 0 ? 0 : -1;
}

void* UPDATE_LoadUpdate(void* request) {
    WorkerRun run(*static_cast<const UpdateRequest*>(request));
    UPDATE_LOG_FILE("UPDATE_LoadUpdate\n");
    UPDATE_SetStatusSecondStage((run.request.UpdateType & UPDATE_TYPE_UPDATE) == 0);
    if (StopsServices(run.request.TransType) && ServicesStopped == 0) {
        UPDATE_StopServices();
    }
    int ret = FetchPackage(run);
    if (ret == 0) {
        ret = AcceptPackage(run);
    }
    if (ret == 0) {
        ret = KeepBootEnvConsistent(run);
    }
    if (ret != 0) {
        UPDATE_ReportFail(ret);
        return nullptr;
    }
    run.compatlist.reset();
    if (run.request.CheckFlag == 1) {
        FinishCheckOnly(run);
        return nullptr;
    }
    ret = ApplyPackage(run);
    if (ret != 0) {
        UPDATE_ReportFail(ret);
        return nullptr;
    }
    FinishUpdate(run);
    return nullptr;
}

bool UPDATE_WorkerRunning() {
    return g_workerRunning.load();
}

void UPDATE_WaitWorker() {
    while (g_workerRunning.load()) {
        g_workerRunning.wait(true);
    }
}
