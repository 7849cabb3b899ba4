#include "orchestration/worker.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "acquisition/bin_path.h"
#include "acquisition/remote_fetch.h"
#include "apply/apply_package.h"
#include "bootenv/env_store.h"
#include "bootenv/env_update.h"
#include "flash/layout.h"
#include "orchestration/confirm.h"
#include "orchestration/progress_file.h"
#include "orchestration/update_record.h"
#include "orchestration/update_status.h"
#include "package/subimage_table.h"
#include "shared/head_fields.h"
#include "shared/package_format.h"
#include "shared/update_request.h"
#include "support/crc.h"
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

constexpr size_t kPathSize = 512;

bool StopsServices(uint16_t trans) {
    uint16_t t = UPDATE_EffectiveTrans(trans);
    return t == TRANS_TFTP || t == TRANS_FTP;
}

// The boot environment steps before a boot loader or slave boot loader change. 0, or the
// failure already reported.
int PrepareBootEnv(uint32_t types) {
    if ((types & UPDATE_TYPE_UBOOT) != 0) {
        if (update_nvram_NeedUpdateEnv() == 1) {
            int ret = update_nvram_UpdateEnvCrc();
            if (ret != 0) {
                UPDATE_LOG("\nfailed to update back env iRet %d.\n", ret);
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

// Whether the head announces a checksum at all (its fourth field); read before the
// decision splits the head in place.
bool HeadAnnouncesCrc(const char* head) {
    char copy[PACKAGE_HEAD_SIZE];
    std::memcpy(copy, head, sizeof copy);
    HEAD_FIELDS_S fields{};
    UPDATE_SplitHead(copy, sizeof copy, &fields);
    return fields.FieldCount >= 4;
}

void LoadUpdate(const UpdateRequest& request) {
    const uint32_t types = request.UpdateType;
    const uint16_t trans = request.TransType;
    const int force = request.ForceFlag;
    const int check = request.CheckFlag;

    UPDATE_LOG_FILE("UPDATE_LoadUpdate\n");
    if (StopsServices(trans) && ServicesStopped == 0) {
        UPDATE_StopServices();
    }
    std::unique_ptr<char[]> compatlist(new (std::nothrow) char[PACKAGE_COMPATLIST_SIZE]());
    if (!compatlist) {
        UPDATE_LOG("compare version failed.\n");
        UPDATE_ReportFail(-1);
        return;
    }
    char serverName[kPathSize] = {0};
    char localPath[kPathSize] = {0};
    UPDATE_GetBinPath(&request, serverName, localPath);

    char head[PACKAGE_HEAD_SIZE] = {0};
    int ret = UPDATE_GetVersionHead(trans, request.Remote, request.User, request.Password,
                                    serverName, request.Url, head, compatlist.get());
    if (ret != 0) {
        UPDATE_LOG("compare version failed.\n");
        UPDATE_ReportFail(ret);
        return;
    }
    SubImageTablePtr table = UPDATE_ReadSubImageTable(localPath);
    if (!table) {
        UPDATE_LOG("update failed! please try again!\n");
        UPDATE_ReportFail(-1);
        return;
    }
    if ((types & UPDATE_TYPE_UBOOT) != 0 && (types & UPDATE_TYPE_UPDATE) == 0) {
        UPDATE_LOG("warning: it will be a risk to update u-boot!");
        if (UPDATE_Confirm() != 0) {
            UPDATE_LOG("\r\nuser quit updating u-boot.bin!\n");
            UPDATE_ReportFail(-1);
            return;
        }
    }
    const bool announcesCrc = HeadAnnouncesCrc(head);
    uint32_t crcNum = 0;
    ret = UPDATE_CheckUpdateValid(force, head, compatlist.get(), table.get(), &crcNum);
    if (ret != 0) {
        UPDATE_LOG("check update valid failed.\n");
        UPDATE_ReportFail(ret);
        return;
    }
    // The environment is rewritten before any image is written, so only for a package
    // whose checksum has passed: a damaged package must not leave the running boot
    // loader with an environment made for another one. A check-only run changes nothing.
    if (check == 1) {
        UPDATE_LOG_FILE("check only: the boot environment is left as it is\n");
    } else {
        // A head without a checksum field runs unverified only when forced.
        if (BootEnvWouldChange(types) && (announcesCrc || force == 0) &&
            UPDATE_CheckCrc(crcNum, localPath) != 0) {
            UPDATE_LOG("update check crc failed.\n");
            table.reset();
            UPDATE_CleanRate();
            UPDATE_ReportFail(-4);
            return;
        }
        if (PrepareBootEnv(types) != 0) {
            UPDATE_ReportFail(-1);
            return;
        }
    }
    compatlist.reset();

    if (check == 1) {
        if (UPDATE_CheckCrc(crcNum, localPath) != 0) {
            UPDATE_LOG("update check crc failed.\n");
            table.reset();
            UPDATE_CleanRate();
            UPDATE_ReportFail(-4);
            return;
        }
        table.reset();
        UPDATE_SetStatus(0, 0, 1);
        return;
    }
    if (ServicesStopped == 0) {
        UPDATE_StopServices();
    }
    UPDATE_PASS_S pass = {};
    pass.Request = &request;
    pass.pszBinFile = localPath;
    pass.pstFileStruct = table.get();
    pass.CrcNum = crcNum;
    ret = UPDATE_ApplyPackage(&pass);
    if (ret != 0) {
        UPDATE_LOG("update failed! please try again!, ulRet=%d\n", ret);
        UPDATE_ReportFail(ret);
        return;
    }
    UPDATE_PublishProgress(99);
    if (request.CheckFlag == 0) {
        UPDATE_PublishProgress(UPDATE_PROGRESS_DONE);
    }
    uint32_t mask = ActiveLayout != nullptr ? ActiveLayout->UpdateMask : 0;
    if (((types ^ mask) & UPDATE_TYPE_ALL) == 0) {
        // The head was split in place by the decision: it now reads as its field 0.
        UPDATE_WriteRecord(head);
    }
    UPDATE_LOG("done!\n");
    table.reset();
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
    LoadUpdate(*static_cast<const UpdateRequest*>(request));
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
