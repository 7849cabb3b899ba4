#include "acquisition/remote_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "acquisition/http_download.h"
#include "acquisition/transport.h"
#include "shared/package_format.h"
#include "shared/update_request.h"
#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/package_file.h"
#include "support/runner.h"
#include "support/test_pause.h"

namespace {

// The client's error output goes to the update log.
const std::string kClientTail = std::string(" 2>>") + UPDATE_LOG_PATH;
// Joined with &&, so when mkdir fails the client does not run and the whole line counts as a
// failed attempt.
const std::string kMakeTmp = "mkdir -p /tmp && ";

// The package's fetch by a client program into /tmp/Program.bin.
std::string PackageLine(const TRANSPORT_S& t, const char* remote, const char* user,
                        const std::string& password, const char* remoteFile) {
    return kMakeTmp + t.ClientLine({remote, user, password, remoteFile, PATH_PACKAGE}) +
           kClientTail;
}

// The client writes into a fresh file of the tool's own: a link or another account's
// file planted at /tmp/Program.bin is never written through or kept.
int PrepareTarget() {
    ::mkdir("/tmp", 0755);
    if (UPDATE_PreparePackageFile() != 0) {
        UPDATE_LOG("cannot create %s: %s\n", PATH_PACKAGE, std::strerror(errno));
        UPDATE_SetCause("cannot create %s: %s", PATH_PACKAGE, std::strerror(errno));
        return -1;
    }
    return 0;
}

// Runs the client's line up to the specified number of attempts. On the last failure the
// cause names the server and the client's own last words, which went to the log.
int RunClient(const TRANSPORT_S& t, const char* remote, const char* user, const char* remoteFile,
              const std::string& cmd, const std::function<int()>& prepare) {
    long mark = -1;
    for (int attempt = 0; attempt < FETCH_ATTEMPTS; ++attempt) {
        if (prepare() != 0) {
            return -1;
        }
        mark = UPDATE_LogMark();
        if (UPDATE_System(cmd.c_str()) == 0) {
            return 0;
        }
        UPDATE_Pause(UPDATE_PAUSE_E::Retry, 1);
    }
    std::string said = UPDATE_LogLastLineSince(mark);
    if (said.empty()) {
        said = "the client gave no reason";
    }
    if (t.Number == TRANS_FTP) {
        UPDATE_SetCause("could not fetch %s from the ftp server %s as user %s: %s", remoteFile,
                        remote, user, said.c_str());
    } else {
        UPDATE_SetCause("could not fetch %s from the tftp server %s: %s", remoteFile, remote,
                        said.c_str());
    }
    return -1;
}

// The file the package is read from, after the fetch.
const char* PackagePath(uint16_t TransType, const char* remoteFile) {
    return UPDATE_ClientFetched(TransType) ? PATH_PACKAGE : remoteFile;
}

}  // namespace

int UPDATE_BuildLoadCmd(uint16_t TransType, const char* remote, const char* user,
                        const char* password, const char* remoteFile, const char* url, char* cmd) {
    const TRANSPORT_S* t = UPDATE_FindTransport(TransType);
    std::string line;
    if (t != nullptr && t->ClientFetched) {
        line = PackageLine(*t, remote, user, UPDATE_ShellQuote(password), remoteFile);
    } else if (t != nullptr && t->Number == TRANS_CLOUD) {
        int ret = UPDATE_HttpDownload(url);
        if (ret != 0) {
            UPDATE_LOG("download version failed.\n");
        }
        return ret;
    } else {
        return 0;
    }
    // A cut line could end inside a quoted word and run something else: refuse it.
    if (line.size() >= static_cast<size_t>(FETCH_CMD_SIZE)) {
        UPDATE_LOG("load cmd too long (%zu characters)\n", line.size());
        return -1;
    }
    std::memcpy(cmd, line.c_str(), line.size() + 1);
    return 0;
}

int UPDATE_GetRemoteBin(uint16_t TransType, const char* remote, const char* user,
                        const char* password, const char* remoteFile, const char* url) {
    char cmd[FETCH_CMD_SIZE] = {0};
    int ret = UPDATE_BuildLoadCmd(TransType, remote, user, password, remoteFile, url, cmd);
    if (ret != 0) {
        UPDATE_LOG("Get remote bin file failed.\n");
        return ret;
    }
    const TRANSPORT_S* t = UPDATE_FindTransport(TransType);
    if (t == nullptr || !t->ClientFetched) {
        // A package found in /tmp is taken only when it is root's own file.
        if (!UPDATE_PackageIsTrusted(PackagePath(TransType, remoteFile))) {
            UPDATE_LOG("%s is not root's own file: not taken as the package\n",
                       PackagePath(TransType, remoteFile));
            UPDATE_SetCause("%s is not root's own file: not taken as the package",
                            PackagePath(TransType, remoteFile));
            return -1;
        }
        return 0;
    }
    UPDATE_LOG("loading Program.bin....\n");
    // The line as the log may show it: the password masked, unquoted.
    UPDATE_LOG_FILE("loading cmd: %s\n",
                    PackageLine(*t, remote, user, PASSWORD_MASK, remoteFile).c_str());
    if (RunClient(*t, remote, user, remoteFile, cmd, PrepareTarget) == 0) {
        UPDATE_LOG("done!\n");
        return 0;
    }
    UPDATE_LOG("load bin file failed! please try again!\n");
    return -1;
}

int UPDATE_GetVersionHead(uint16_t TransType, const char* remote, const char* user,
                          const char* password, const char* remoteFile, const char* url, char* head,
                          char* compatlist) {
    int ret = UPDATE_GetRemoteBin(TransType, remote, user, password, remoteFile, url);
    if (ret != 0) {
        UPDATE_LOG("Get remote bin file failed.\n");
        return ret;
    }
    return UPDATE_ReadVersionHead(PackagePath(TransType, remoteFile), head, compatlist);
}

void UPDATE_ReportUnopenedPackage(const char* path, int err) {
    UPDATE_LOG("Get version failed (error %s)\n", std::strerror(err));
    // A file given where its directory belongs reads as "Not a directory".
    UPDATE_SetCause("cannot read the package %s: %s%s", path, std::strerror(err),
                    err == ENOTDIR ? " (give the directory that holds Program.bin)" : "");
}

int UPDATE_ReadVersionHead(const char* path, char* head, char* compatlist) {
    UPDATE_LOG_FILE("open file:%s\n", path);
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        UPDATE_ReportUnopenedPackage(path, errno);
        return -1;
    }
    if (UPDATE_ReadFull(fd.get(), head, PACKAGE_HEAD_SIZE) < 0 ||
        UPDATE_ReadFull(fd.get(), compatlist, PACKAGE_COMPATLIST_SIZE) < 0) {
        UPDATE_LOG("Read version file failed!\n");
        UPDATE_SetCause("cannot read the package %s: %s", path, std::strerror(errno));
        return -1;
    }
    // Either block may fill its buffer without a terminator.
    UPDATE_LOG_FILE("read head:%.*s, compatlist: %.*s\n", static_cast<int>(PACKAGE_HEAD_SIZE), head,
                    static_cast<int>(PACKAGE_COMPATLIST_SIZE), compatlist);
    return 0;
}

int UPDATE_FetchFile(uint16_t TransType, const char* remote, const char* user, const char* password,
                     const char* remoteFile, const char* localFile) {
    const TRANSPORT_S* t = UPDATE_FindTransport(TransType);
    if (t == nullptr || !t->ClientFetched) {
        return -1;
    }
    const std::string local = UPDATE_ShellQuote(localFile);
    UPDATE_LOG_FILE("loadinging....\n");
    UPDATE_LOG_FILE(
        "loading cmd: %s\n",
        t->ClientLine({remote, user, UPDATE_ShellQuote(PASSWORD_MASK), remoteFile, local}).c_str());
    const std::string cmd =
        t->ClientLine({remote, user, UPDATE_ShellQuote(password), remoteFile, local});
    // As for the package: the client writes into a fresh file of the tool's own.
    auto prepare = [localFile] {
        if (UPDATE_PrepareOwnFile(localFile, 0644) != 0) {
            UPDATE_LOG("cannot create %s: %s\n", localFile, std::strerror(errno));
            UPDATE_SetCause("cannot create %s: %s", localFile, std::strerror(errno));
            return -1;
        }
        return 0;
    };
    if (RunClient(*t, remote, user, remoteFile, cmd, prepare) == 0) {
        UPDATE_LOG_FILE("loading done!\n");
        return 0;
    }
    UPDATE_LOG("load image file failed! please try again!\n");
    return -1;
}
