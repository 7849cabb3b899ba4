#include "orchestration/status_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "shared/progress_sink.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/replace_file.h"

namespace {

struct StatusRecord {
    UPDATE_STATE_E State = UPDATE_STATE_E::Checking;
    uint32_t Progress = 0;
    std::string Image;
    std::string Device;
    std::string Phase;
    uint64_t Done = 0;
    uint64_t Total = 0;
    uint32_t Attempt = 0;
    std::string Message;
    bool SecondStage = false;
    // Whether, when the file was last written and what it showed of the step.
    bool Any = false;
    timespec Written{};
    uint64_t WrittenDone = 0;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Never destroyed: a detached worker may still publish while the process ends.
StatusRecord& g_status = *new StatusRecord;

const char* StateWord(UPDATE_STATE_E state) {
    switch (state) {
        case UPDATE_STATE_E::Fetching:
            return "fetching";
        case UPDATE_STATE_E::Checking:
            return "checking";
        case UPDATE_STATE_E::Writing:
            return "writing";
        case UPDATE_STATE_E::Rebooting:
            return "rebooting";
        case UPDATE_STATE_E::Done:
            return "done";
        case UPDATE_STATE_E::Failed:
            return "failed";
    }
    return "";
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

std::string Document(const StatusRecord& s) {
    std::string out = "{\"state\":";
    AppendJsonString(out, StateWord(s.State));
    out += ",\"progress\":" + std::to_string(s.Progress) + ",\"image\":";
    AppendJsonString(out, s.Image);
    out += ",\"device\":";
    AppendJsonString(out, s.Device);
    out += ",\"phase\":";
    AppendJsonString(out, s.Phase);
    out += ",\"bytes_done\":" + std::to_string(s.Done) +
           ",\"bytes_total\":" + std::to_string(s.Total) +
           ",\"attempt\":" + std::to_string(s.Attempt) + ",\"message\":";
    AppendJsonString(out, s.Message);
    out += "}\n";
    return out;
}

// Held by the caller: g_lock.
void Write(StatusRecord& s) {
    if (UPDATE_ReplaceFile(PATH_UPDATE_STATUS, Document(s), 0644) != REPLACE_E::Done) {
        UPDATE_LOG_FILE("failed to write %s\n", PATH_UPDATE_STATUS);
    }
    s.Any = true;
    clock_gettime(CLOCK_MONOTONIC, &s.Written);
    s.WrittenDone = s.Done;
}

// A run handed over to the package's tool fails in that tool first: its cause line stays
// when this run has none of its own to add.
std::string CauseLeftInFile() {
    UniqueFd fd(::open(PATH_UPDATE_STATUS, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char buf[4096];
    ssize_t n = fd.valid() ? UPDATE_ReadFull(fd.get(), buf, sizeof buf - 1) : -1;
    if (n <= 0) {
        return {};
    }
    const std::string_view text(buf, static_cast<size_t>(n));
    const std::string_view key = "\"message\":\"";
    const size_t at = text.find(key);
    if (text.find("\"state\":\"failed\"") == std::string_view::npos || at == text.npos) {
        return {};
    }
    std::string cause;
    for (size_t i = at + key.size(); i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            cause.push_back(text[i] == 'n' ? '\n' : text[i]);
        } else {
            cause.push_back(text[i]);
        }
    }
    return cause;
}

bool Due(const StatusRecord& s) {
    if (s.Done == s.Total || s.Done < s.WrittenDone || (s.Done - s.WrittenDone) * 20 >= s.Total) {
        return true;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec - s.Written.tv_sec >= 1 + (now.tv_nsec < s.Written.tv_nsec ? 1 : 0);
}

struct Locked {
    Locked() { pthread_mutex_lock(&g_lock); }
    ~Locked() { pthread_mutex_unlock(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void OnState(UPDATE_STATE_E state) {
    Locked hold;
    // A reboot ends the whole run, whichever tool asks for it.
    if (g_status.SecondStage && state != UPDATE_STATE_E::Failed &&
        state != UPDATE_STATE_E::Rebooting) {
        state = UPDATE_STATE_E::Writing;
    }
    if (state != g_status.State || !g_status.Any) {
        g_status.State = state;
        Write(g_status);
    }
}

void OnStep(const char* image, const char* device) {
    Locked hold;
    g_status.State = UPDATE_STATE_E::Writing;
    g_status.Image = image;
    g_status.Device = device;
    g_status.Phase.clear();
    g_status.Done = 0;
    g_status.Total = 0;
    g_status.Attempt = 1;
    g_status.Message.clear();
    Write(g_status);
}

void OnWork(const char* phase, uint64_t done, uint64_t total, uint32_t attempt) {
    Locked hold;
    StatusRecord& s = g_status;
    const bool changed = s.Phase != phase || s.Attempt != attempt || s.Total != total;
    s.Phase = phase;
    s.Done = done;
    s.Total = total;
    s.Attempt = attempt;
    if (changed || Due(s)) {
        Write(s);
    }
}

void OnCause(const char* message) {
    Locked hold;
    std::string_view text = message;
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    g_status.Message = text;
    Write(g_status);
}

// The value the tool that started this one published last, which stands in the progress
// file until this run publishes its own.
uint32_t ProgressInFile() {
    UniqueFd fd(::open(PATH_UPDATE_RATE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char text[16] = {};
    if (!fd.valid() || UPDATE_ReadFull(fd.get(), text, sizeof text - 1) <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

constexpr UPDATE_STATUS_SINK_S kSink = {OnState, OnStep, OnWork, OnCause};

}  // namespace

void UPDATE_InstallStatusSink() {
    UPDATE_SetStatusSink(&kSink);
}

void UPDATE_SetStatusSecondStage(bool second) {
    Locked hold;
    g_status.SecondStage = second;
    if (second) {
        g_status.State = UPDATE_STATE_E::Writing;
        g_status.Progress = ProgressInFile();
    }
}

void UPDATE_PublishStatus(uint32_t value) {
    Locked hold;
    StatusRecord& s = g_status;
    s.Progress = value;
    if (value == UPDATE_PROGRESS_FAILED) {
        s.State = UPDATE_STATE_E::Failed;
        if (s.Message.empty()) {
            s.Message = CauseLeftInFile();
        }
    } else if (value == UPDATE_PROGRESS_DONE && !s.SecondStage) {
        s.State = UPDATE_STATE_E::Done;
        s.Message.clear();
    }
    Write(s);
}

void UPDATE_PublishStatusOfLaunched() {
    Locked hold;
    g_status.Progress = ProgressInFile();
    if (g_status.Progress == UPDATE_PROGRESS_DONE) {
        g_status.State = UPDATE_STATE_E::Done;
        g_status.Message.clear();
    }
    Write(g_status);
}
