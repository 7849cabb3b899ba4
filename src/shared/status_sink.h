// How every layer tells programs what the update is doing (the status file beside the
// progress file) without knowing who keeps it. The orchestration installs the sink at
// start-up; until then a report goes nowhere.
#pragma once

#include <atomic>
#include <cstdint>

// The status file programs read: one JSON object, replaced whole.
inline constexpr const char* PATH_UPDATE_STATUS = "/tmp/update_status.json";

// What the update is doing, in the order of a run; `Done` and `Failed` end it.
enum class UPDATE_STATE_E { Fetching, Checking, Writing, Rebooting, Done, Failed };

struct UPDATE_STATUS_SINK_S {
    void (*State)(UPDATE_STATE_E state);
    // A write step begins: its role word and the device it writes.
    void (*Step)(const char* image, const char* device);
    // How far the step's current phase ("erasing", "writing", "verifying") has come.
    void (*Work)(const char* phase, uint64_t done, uint64_t total, uint32_t attempt);
    // Why the step failed: the cause line the failure's message is followed by.
    void (*Cause)(const char* message);
};

inline std::atomic<const UPDATE_STATUS_SINK_S*> StatusSink{nullptr};

inline void UPDATE_SetStatusSink(const UPDATE_STATUS_SINK_S* sink) {
    StatusSink.store(sink);
}

inline void UPDATE_ReportState(UPDATE_STATE_E state) {
    if (const UPDATE_STATUS_SINK_S* sink = StatusSink.load()) {
        sink->State(state);
    }
}

inline void UPDATE_ReportStep(const char* image, const char* device) {
    if (const UPDATE_STATUS_SINK_S* sink = StatusSink.load()) {
        sink->Step(image, device);
    }
}

inline void UPDATE_ReportWork(const char* phase, uint64_t done, uint64_t total, uint32_t attempt) {
    if (const UPDATE_STATUS_SINK_S* sink = StatusSink.load()) {
        sink->Work(phase, done, total, attempt);
    }
}

inline void UPDATE_ReportCause(const char* message) {
    if (const UPDATE_STATUS_SINK_S* sink = StatusSink.load()) {
        sink->Cause(message);
    }
}
