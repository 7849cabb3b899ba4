#include "support/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "support/file_io.h"
#include "support/own_files.h"

FILE* LogFile = nullptr;

namespace {

time_t (*g_clock)() = nullptr;

time_t Now() {
    return g_clock != nullptr ? g_clock() : time(nullptr);
}

}  // namespace

void UPDATE_SetLogClock(time_t (*clock)()) {
    g_clock = clock;
}

void UPDATE_LogWrite(int sinks, const char* file, int line, const char* format, ...) {
    // Format once so both sinks show the same text; long texts go through a heap copy.
    va_list args;
    va_start(args, format);
    char small[1024];
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and `args` stays unread
    // for a second pass.
    va_copy(copy, args);
    int len = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string big;
    const char* text = small;
    if (len < 0) {
        va_end(args);
        return;
    }
    // vsnprintf returns the full length without the NUL: 1023 characters fit in `small`, while
    // 1024 are cut and are formatted again into 1025 bytes.
    if (static_cast<size_t>(len) >= sizeof small) {
        big.resize(static_cast<size_t>(len) + 1);
        std::vsnprintf(big.data(), big.size(), format, args);
        text = big.c_str();
    }
    va_end(args);

    if ((sinks & LOG_SINK_FILE) != 0 && LogFile != nullptr) {
        time_t t = Now();
        struct tm tm {};
        localtime_r(&t, &tm);
        std::fprintf(LogFile, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d[%s %d]%s", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, file, line, text);
        // Flushed per message, so text does not wait in the stdio buffer when the process is
        // killed.
        std::fflush(LogFile);
    }
    if ((sinks & LOG_SINK_CONSOLE) != 0) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

int UPDATE_OpenLog() {
    UPDATE_CloseLog();
    // Never through a link or into another account's file planted under the name.
    int fd = UPDATE_OpenOwnFile(UPDATE_LOG_PATH, O_APPEND, 0644);
    if (fd < 0) {
        return -1;
    }
    LogFile = fdopen(fd, "a+");
    // A failed fdopen leaves the descriptor open, so it is closed here; after success fclose does
    // that.
    if (LogFile == nullptr) {
        ::close(fd);
        return -1;
    }
    return 0;
}

void UPDATE_CloseLog() {
    if (LogFile != nullptr) {
        std::fclose(LogFile);
        LogFile = nullptr;
    }
}

long UPDATE_LogMark() {
    struct stat st {};
    return ::stat(UPDATE_LOG_PATH, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string UPDATE_LogLastLineSince(long mark) {
    UniqueFd fd(::open(UPDATE_LOG_PATH, O_RDONLY | O_CLOEXEC));
    if (mark < 0 || !fd.valid() || ::lseek(fd.get(), mark, SEEK_SET) != mark) {
        return "";
    }
    // A client's last words are short; only the tail is kept.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > 16384) {
            text.erase(0, text.size() - 4096);
        }
    }
    // From the end, the first line that is neither empty nor one of the tool's own
    // (those carry the "YYYY-MM-DD hh:mm:ss[" prefix).
    size_t end = text.size();
    while (end > 0) {
        const size_t nl = text.rfind('\n', end - 1);
        const size_t start = nl == std::string::npos ? 0 : nl + 1;
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        const bool own = line.size() > 19 && line[4] == '-' && line[19] == '[';
        if (!line.empty() && !own) {
            return line;
        }
        end = nl == std::string::npos ? 0 : nl;
    }
    return "";
}
