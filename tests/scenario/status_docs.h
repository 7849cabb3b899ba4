// The status file's documents (/tmp/update_status.json) as a test reads them: each one
// parsed by a JSON parser of its own (python3's), so a torn or malformed document fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/recorder_fixture.h"

struct StatusDoc {
    std::string State;
    int Progress = -1;
    std::string Image;
    std::string Device;
    std::string Phase;
    uint64_t Done = 0;
    uint64_t Total = 0;
    int Attempt = 0;
    std::string Message;
};

// One document per line; empty with a test failure when any line is not a complete
// document with every field.
std::vector<StatusDoc> ParseStatusDocs(const std::string& lines);
// The file as the run left it.
StatusDoc LastStatus(const Recorder& rec);
// Every document published during runs WithProgressRecord, in order.
std::vector<StatusDoc> SeenStatus(const Recorder& rec);
