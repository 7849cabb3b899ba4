#include "flash/writer_progress.h"

#include <cstdio>

#include "shared/status_sink.h"

void WriterProgress::Feed(std::string_view output) {
    for (char c : output) {
        if (c == '\r' || c == '\n') {
            if (!pending_.empty()) {
                Line(pending_);
            }
            pending_.clear();
        } else if (pending_.size() < 256) {
            pending_.push_back(c);
        }
    }
}

void WriterProgress::Line(const std::string& line) const {
    unsigned long count = 0;
    unsigned long total = 0;
    unsigned kib = 0;
    unsigned at = 0;
    unsigned percent = 0;
    // flashcp counts erase blocks; the share of them is told in the image's bytes.
    if (std::sscanf(line.c_str(), "Erasing block: %lu/%lu", &count, &total) == 2 && total != 0) {
        UPDATE_ReportWork("erasing", image_ * count / total, image_, attempt_);
    } else if (std::sscanf(line.c_str(), "Writing kb: %lu/%lu", &count, &total) == 2) {
        UPDATE_ReportWork("writing", count * 1024ULL, image_, attempt_);
    } else if (std::sscanf(line.c_str(), "Verifying kb: %lu/%lu", &count, &total) == 2) {
        UPDATE_ReportWork("verifying", count * 1024ULL, image_, attempt_);
    } else if (std::sscanf(line.c_str(), "Erasing %u Kibyte @ %x - %u%%", &kib, &at, &percent) ==
               3) {
        UPDATE_ReportWork("erasing", at < erase_ ? at : erase_, erase_, attempt_);
    }
}
