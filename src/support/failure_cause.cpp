#include "support/failure_cause.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "support/log.h"

namespace {

// The worker sets causes while the main thread may tell them.
std::mutex g_lock;
std::string g_cause;
bool g_told = false;

}  // namespace

void UPDATE_SetCause(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string cause = text;
    while (!cause.empty() && cause.back() == '\n') {
        cause.pop_back();
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_cause.empty()) {
        g_cause = cause;
    }
}

std::string UPDATE_Cause() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_cause;
}

void UPDATE_ClearCause() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_cause.clear();
    g_told = false;
}

void UPDATE_TellCause() {
    std::string cause;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_told) {
            return;
        }
        g_told = true;
        cause = g_cause;
    }
    if (!cause.empty()) {
        UPDATE_LOG("update: %s\n", cause.c_str());
    }
    // A run without a log (it could not be opened, or was never needed) points nowhere.
    if (LogFile != nullptr) {
        UPDATE_LOG("update: details in %s\n", UPDATE_LOG_PATH);
    }
}
