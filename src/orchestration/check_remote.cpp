#include "orchestration/check_remote.h"

#include <cstdio>

#include "acquisition/transport.h"
#include "orchestration/usage.h"
#include "shared/update_request.h"
#include "support/failure_cause.h"
#include "support/log.h"

int UPDATE_CheckIpAddr(const char* text) {
    if (text == nullptr) {
        return -1;
    }
    int digits = 0;  // in the current group
    int dots = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            if (digits < 1 || digits > 3) {
                UPDATE_LOG("ip address  error(j)\n");
                return -1;
            }
            digits = 0;
            ++dots;
        } else if (*c >= '0' && *c <= '9') {
            ++digits;
        } else {
            return -1;
        }
    }
    if (dots != 3 || digits < 1 || digits > 3) {
        UPDATE_LOG("ip address  error(i)\n");
        return -1;
    }
    return 0;
}

int UPDATE_CheckRemote(const UpdateRequest* request) {
    if (request == nullptr) {
        return -1;
    }
    // A value-taking word left last leaves its field empty: without this the worker
    // would read "/Program.bin" or fetch an empty address.
    const bool noPath = request->RemotePath[0] == '\0';
    const bool noUrl = request->Url[0] == '\0';
    const TRANSPORT_S* transport = UPDATE_FindTransport(request->TransType);
    switch (transport != nullptr ? transport->Number : request->TransType) {
        case TRANS_LOCAL:
            if (noPath) {
                UPDATE_Usage();
                return -1;
            }
            return 0;
        case TRANS_CLOUD:
            if (noUrl) {
                UPDATE_Usage();
                return -1;
            }
            return 0;
        default:
            break;
    }
    if (request->PathFlag == 1 && noPath) {
        UPDATE_Usage();
        return -1;
    }
    // A terminated copy, whatever the caller left in the field.
    char remote[sizeof request->Remote];
    std::snprintf(remote, sizeof remote, "%.*s", static_cast<int>(sizeof remote - 1),
                  request->Remote);
    if (remote[0] == '\0') {
        UPDATE_Usage();
        return -1;
    }
    int iRet = UPDATE_CheckIpAddr(remote);
    if (iRet != 0) {
        UPDATE_LOG("invalid remote address: %s\n", remote);
        UPDATE_SetCause("the server address %s is not four groups of 1 to 3 digits", remote);
        return iRet;
    }
    return 0;
}
