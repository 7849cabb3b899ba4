#include "orchestration/relaunch.h"

#include <sstream>
#include <string>

#include "acquisition/bin_path.h"
#include "acquisition/package_hold.h"
#include "acquisition/remote_fetch.h"
#include "acquisition/transport.h"
#include "apply/handover.h"
#include "apply/launch_update.h"
#include "apply/package_checks.h"
#include "apply/package_positions.h"
#include "apply/relaunch_encoders.h"
#include "orchestration/check_remote.h"
#include "orchestration/progress_file.h"
#include "orchestration/status_file.h"
#include "orchestration/usage.h"
#include "package/package_location.h"
#include "package/subimage_table.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"

namespace {

// The words of the pass-through text, each in quotes: "al" "-wiat".
std::string QuotedWords(const char* szExtraPara) {
    std::string words;
    std::istringstream in(szExtraPara);
    for (std::string word; in >> word;) {
        words += (words.empty() ? "\"" : " \"") + word + "\"";
    }
    return words;
}

// `launched` tells whether a package's tool got the words, whatever it made of them.
int Relaunch(UpdateRequest* request, char* szExtraPara, bool* launched) {
    if (UPDATE_FindTransport(request->TransType) == nullptr) {
        UPDATE_Usage();
        return -1;
    }
    int ret = UPDATE_CheckRemote(request);
    if (ret != 0) {
        UPDATE_CloseLog();
        return ret;
    }
    char serverName[UPDATE_PATH_SIZE] = {};
    char localPath[UPDATE_PATH_SIZE] = {};
    UPDATE_GetBinPath(request, serverName, localPath);
    if (UPDATE_FetchesPackage(request->TransType)) {
        UPDATE_ReportState(UPDATE_STATE_E::Fetching);
    }
    ret = UPDATE_GetRemoteBin(request->TransType, request->Remote, request->User, request->Password,
                              serverName, request->Url);
    if (ret != 0) {
        UPDATE_LOG("Get File failed.\n");
        UPDATE_ReportFail(ret);
        return ret;
    }
    UPDATE_ReportState(UPDATE_STATE_E::Checking);
    // The tool that runs and the package it reads are the bytes checked below.
    if (UPDATE_HoldPackage(localPath, sizeof localPath) < 0) {
        UPDATE_LOG("update failed! please try again!\n");
        UPDATE_ReportFail(-1);
        return -1;
    }
    SubImageTablePtr table = UPDATE_ReadSubImageTable(localPath);
    if (!table) {
        UPDATE_LOG("update failed! please try again!\n");
        UPDATE_SetCause("the sub-image table of %s cannot be read: not a whole package", localPath);
        UPDATE_ReportFail(-1);
        return -1;
    }
    if (UPDATE_ToolImage(table.get()).FileLength == 0) {
        UPDATE_LOG("RelocateUpdate failed.\n");
        UPDATE_SetCause("the package %s carries no update tool to take the words", localPath);
        UPDATE_ReportFail(0);
        return -1;
    }
    // The package's tool is code from outside: it runs only from a package that is what
    // its head announces.
    ret = UPDATE_CheckPackage(UPDATE_AnnouncedCrc(localPath), request->ForceFlag, localPath,
                              table.get());
    if (ret != 0) {
        UPDATE_ReportFail(ret);
        return ret;
    }
    ret = UPDATE_UnpackPackageTool(table.get(), localPath);
    if (ret != 0) {
        UPDATE_LOG("RelocateUpdate failed.\n");
        UPDATE_ReportFail(ret);
        return ret;
    }
    char dir[UPDATE_PATH_SIZE] = {};
    ret = UPDATE_GetBinDir(localPath, dir, sizeof dir);
    if (ret != 0) {
        return ret;
    }
    char szUpdatePara[UPDATE_PARA_SIZE] = {};
    UPDATE_EncodePara(request, szExtraPara, szUpdatePara);
    *launched = true;
    return UPDATE_LaunchUpdate(dir, szUpdatePara);
}

}  // namespace

int UPDATE_RelaunchFromPackage(UpdateRequest* request, char* szExtraPara) {
    // A typo would otherwise end in a failure that names nothing; the log keeps the whole
    // relaunch, and no console text of the relaunch changes.
    const std::string words = QuotedWords(szExtraPara);
    if (!words.empty()) {
        UPDATE_OpenLog();
        UPDATE_LOG_FILE("not understood, handed to the package's update tool: %s\n", words.c_str());
    }
    // A check promises that nothing is written. Only this tool's own words can be checked
    // here; the package's tool, which would take the others, is not run to answer one.
    if (request->CheckFlag == 1) {
        UPDATE_LOG_FILE("check only: the words not understood are not handed on\n");
        UPDATE_CloseLog();
        UPDATE_LOG_CONSOLE("update: -check cannot answer for words this tool does not know: %s\n",
                           words.empty() ? "(none)" : words.c_str());
        return -1;
    }
    bool launched = false;
    int ret = Relaunch(request, szExtraPara, &launched);
    if (ret == 0 && launched) {
        UPDATE_PublishStatusOfLaunched();
    }
    // A package's tool that got the words told its own cause.
    if (ret != 0 && !launched) {
        UPDATE_TellCause();
    }
    UPDATE_CloseLog();
    if (ret != 0 && !launched && !words.empty()) {
        UPDATE_LOG_CONSOLE("update: not understood: %s\n", words.c_str());
    }
    return ret;
}
