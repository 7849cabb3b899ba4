#include "acquisition/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/download_stat_file.h"
#include "acquisition/http_answer.h"
#include "shared/progress_sink.h"
#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/package_file.h"
#include "support/runner.h"
#include "support/stdio_holders.h"
#include "support/test_pause.h"

namespace {

constexpr long kLowSpeedLimit = 1;      // byte per second
constexpr unsigned kLowSpeedTime = 30;  // seconds
constexpr long kMaxRedirects = 3;
// A resume the server answers with something else than the rest of the same file
// starts the download again from byte 0, this many times at most.
constexpr int kMaxRestarts = 2;

// The write callback's 1 ms sleep bounds the transfer's rate; the kernel's default
// timer slack (50 us) would stretch every one of those sleeps by that much again. The
// thread's own slack is lowered for the transfer only.
class TightSleeps {
  public:
    TightSleeps() : kept_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    }
    ~TightSleeps() {
        if (kept_ > 0) {
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(kept_), 0, 0, 0);
        }
    }
    TightSleeps(const TightSleeps&) = delete;
    TightSleeps& operator=(const TightSleeps&) = delete;

  private:
    int kept_;
};

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// What one pass learned from the answer's head, and whether its body may be written.
struct PassState {
    std::FILE* File = nullptr;
    int64_t Offset = 0;        // the byte this pass asked to start at
    int64_t WholeLength = -1;  // the whole file's length, once an answer told it
    HTTP_ANSWER_S Answer;
    bool Rejected = false;  // a resume answer that is not the rest of the same file
};

bool IsResumeOfTheSameFile(const PassState& pass) {
    return UPDATE_IsResumeOfSameFile(pass.Answer, pass.Offset, pass.WholeLength);
}

size_t HeaderCb(char* data, size_t size, size_t count, void* context) {
    UPDATE_JudgeHeaderLine(data, size * count, &static_cast<PassState*>(context)->Answer);
    return size * count;
}

// The body goes to the file only when it belongs there: a resume answer that is not
// the rest of the same file ends the pass before its first byte is written.
size_t GuardedWriteCb(char* data, size_t size, size_t count, void* context) {
    auto* pass = static_cast<PassState*>(context);
    if (pass->Offset > 0 && !IsResumeOfTheSameFile(*pass)) {
        pass->Rejected = true;
        return 0;
    }
    return UPDATE_HttpWriteCb(data, size, count, pass->File);
}

int XferInfoCb(void* context, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
               curl_off_t ulNow) {
    return UPDATE_HttpProgressCb(context, static_cast<double>(dlTotal), static_cast<double>(dlNow),
                                 static_cast<double>(ulTotal), static_cast<double>(ulNow));
}

void SetStat(uint32_t stat) {
    pthread_mutex_lock(&ProgressLock);
    DownloadStat.Stat = stat;
    pthread_mutex_unlock(&ProgressLock);
}

int FailTransfer(int code) {
    SetStat(DOWNLOAD_STAT_FAILED);
    UPDATE_WriteDownloadStat();
    UPDATE_System((std::string("rm -rf ") + PATH_PACKAGE + " " + PATH_DOWNLOAD_STAT).c_str());
    UPDATE_LOG("Fail to call curl_easy_perform, err:%d", code);
    UPDATE_SetCause("the download failed: %s", curl_easy_strerror(static_cast<CURLcode>(code)));
    return DOWNLOAD_STAT_FAILED;
}

}  // namespace

size_t UPDATE_HttpWriteCb(void* data, size_t size, size_t count, void* stream) {
    auto* file = static_cast<std::FILE*>(stream);
    size_t written = std::fwrite(data, size, count, file);
    std::fflush(file);
    usleep(1000);
    return written;
}

int UPDATE_HttpDownload(const char* url) {
    // A package kept from an earlier run is this address's only when the tool itself
    // downloaded it whole from there; anything else is downloaded afresh.
    if (UPDATE_KeptPackageIsFrom(url)) {
        UPDATE_LOG("%s is the whole download of %s: not downloaded again\n", PATH_PACKAGE, url);
        return 0;
    }
    int ret = UPDATE_InitDownloadStat(&DownloadStat);
    if (ret != 0) {
        UPDATE_LOG("failed to init download stat");
        return ret;
    }
    pthread_mutex_lock(&ProgressLock);
    std::snprintf(DownloadStat.Url, sizeof DownloadStat.Url, "%s", url);
    std::snprintf(DownloadStat.LocalPath, sizeof DownloadStat.LocalPath, "%s", PATH_PACKAGE);
    pthread_mutex_unlock(&ProgressLock);
    return UPDATE_HttpGet(&DownloadStat);
}

namespace {

// A fresh file of the tool's own: never through a link or into another account's file
// planted in the package's place.
UniqueFile OpenPackageFile(const char* path, bool packageFile) {
    int fd = packageFile ? UPDATE_CreatePackageFile() : UPDATE_CreateOwnFile(path, 0644);
    UniqueFile file(fd >= 0 ? fdopen(fd, "w+b") : nullptr);
    if (!file && fd >= 0) {
        close(fd);
    }
    if (file) {
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    return file;
}

void SetOptions(CURL* c, const char* address, PassState& pass) {
    curl_easy_setopt(c, CURLOPT_URL, address);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, GuardedWriteCb);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    const auto lowSpeed = UPDATE_PauseLength(UPDATE_PAUSE_E::HttpLowSpeed, kLowSpeedTime);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::chrono::ceil<std::chrono::seconds>(lowSpeed).count()));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &pass);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, XferInfoCb);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The package comes over HTTP or HTTPS only, also after a redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderCb);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &pass);
}

// What the passes of one download added up to.
struct Transfer {
    int64_t Total = 0;
    int Passes = 0;
    CURLcode Error = CURLE_OK;
    curl_off_t Announced = -1;
};

// One request from the byte reached so far. True when another pass should follow.
bool RunPass(CURL* c, PassState& pass, Transfer& t, bool& refused) {
    pass.Offset = t.Total;
    pass.Rejected = false;
    pass.Answer.Status = 0;
    curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.Total));
    t.Error = curl_easy_perform(c);
    ++t.Passes;
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    const bool resumed = pass.Offset > 0;
    if (t.Error != CURLE_OK || code != (resumed ? 206 : 200)) {
        UPDATE_LOG("Http breakpoint transmission fails. err is %d/%ld\n", t.Error, code);
    }
    refused = resumed && (pass.Rejected || !IsResumeOfTheSameFile(pass));
    if (refused) {
        return false;
    }
    t.Announced = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t.Announced);
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (!resumed) {
        pass.WholeLength = code == 200 ? t.Announced : -1;
    }
    t.Total += received;
    const auto announced = static_cast<uint64_t>(t.Announced < 0 ? 0 : t.Announced);
    return t.Error == CURLE_OPERATION_TIMEDOUT && received != 0 &&
           announced != static_cast<uint64_t>(received);
}

// Passes until the file is whole or a pass fails for good. 0, or the failure's result.
int RunPasses(CURL* c, std::FILE* file, PassState& pass, Transfer& t) {
    int restarts = 0;
    for (;;) {
        bool refused = false;
        if (RunPass(c, pass, t, refused)) {
            continue;
        }
        if (!refused) {
            return 0;
        }
        // Nothing of this answer was written; what came before may belong to another
        // file than the one now served: start again from byte 0.
        if (++restarts > kMaxRestarts) {
            return FailTransfer(t.Error != CURLE_OK ? t.Error : CURLE_RANGE_ERROR);
        }
        UPDATE_LOG("resume refused by the server, starting again from byte 0\n");
        if (ftruncate(fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            return FailTransfer(CURLE_WRITE_ERROR);
        }
        t.Total = 0;
        pass.WholeLength = -1;
    }
}

}  // namespace

int UPDATE_HttpGet(DOWNLOAD_STAT_S* stat) {
    if (stat == nullptr) {
        UPDATE_LOG("Invalid param.\n");
        return -1;
    }
    const bool packageFile = std::strcmp(stat->LocalPath, PATH_PACKAGE) == 0;
    UniqueFile file = OpenPackageFile(stat->LocalPath, packageFile);
    if (!file) {
        UPDATE_LOG("Fail to open file\n");
        return -1;
    }
    char address[sizeof stat->Url];
    std::snprintf(address, sizeof address, "%s", stat->Url);
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) {
        UPDATE_LOG("NULL pointer");
        return -1;
    }
    PassState pass;
    pass.File = file.get();
    CURL* c = curl.get();
    SetOptions(c, address, pass);
    const TightSleeps sleeps;
    Transfer t;
    if (int failed = RunPasses(c, file.get(), pass, t); failed != 0) {
        return failed;
    }
    if (t.Error != CURLE_OK) {
        curl.reset();
        file.reset();
        return FailTransfer(t.Error);
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl.reset();
    file.reset();
    if (t.Passes > 1 && pass.WholeLength >= 0 && t.Total != pass.WholeLength) {
        // The passes do not add up to the file the server announced.
        return FailTransfer(CURLE_PARTIAL_FILE);
    }
    // One pass is judged by its announced length; several by the whole file they made.
    double size = t.Passes > 1 ? static_cast<double>(t.Total) : static_cast<double>(t.Announced);
    if (UPDATE_IsWholePackage(code, t.Passes, size)) {
        if (packageFile && UPDATE_RecordPackageSource(address) != 0) {
            UPDATE_LOG("cannot record where %s came from\n", PATH_PACKAGE);
        }
        SetStat(DOWNLOAD_STAT_RUNNING);
        return DOWNLOAD_STAT_RUNNING;
    }
    SetStat(DOWNLOAD_STAT_TOO_SMALL);
    UPDATE_WriteDownloadStat();
    UPDATE_LOG("File too small, maybe no file on website.");
    if (code != 200) {
        UPDATE_SetCause("the server answered HTTP %ld for %s", code, address);
    } else {
        UPDATE_SetCause("%s is too small to be a package (%.0f bytes)", address, size);
    }
    return DOWNLOAD_STAT_TOO_SMALL;
}
