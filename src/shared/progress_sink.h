// How every layer reports an update's progress without knowing who keeps it. The
// orchestration installs the publisher at start-up; until then a report goes nowhere.
#pragma once

#include <atomic>
#include <cstdint>

// The progress file other programs of the recorder poll.
inline constexpr const char* PATH_UPDATE_RATE = "/tmp/update_rate.log";

// Progress values with a meaning of their own.
inline constexpr uint32_t UPDATE_PROGRESS_DONE = 100;
inline constexpr uint32_t UPDATE_PROGRESS_FAILED = 101;

using UPDATE_PUBLISHER_F = void (*)(uint32_t value);

inline std::atomic<UPDATE_PUBLISHER_F> ProgressPublisher{nullptr};

inline void UPDATE_SetProgressPublisher(UPDATE_PUBLISHER_F publisher) {
    ProgressPublisher.store(publisher);
}

// Publishes a progress value (0 to 100, or 101 for failure) in /tmp/update_rate.log and
// in UpdateStatus; while an HTTP download belongs to the run its rate is folded in.
inline void UPDATE_PublishProgress(uint32_t value) {
    if (UPDATE_PUBLISHER_F publisher = ProgressPublisher.load()) {
        publisher(value);
    }
}
