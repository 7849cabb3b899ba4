#include "flash/write_command.h"

#include <cstdio>

#include "support/log.h"
#include "support/runner.h"
#include "support/test_pause.h"

std::string WriteCommand::Line() const {
    std::string line;
    for (const std::string& word : words_) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line += word;
    }
    return line;
}

std::vector<char*> WriteCommand::Argv() const {
    std::vector<char*> argv;
    argv.reserve(words_.size() + 1);
    for (const std::string& word : words_) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

int WriteCommand::Run() const {
    return UPDATE_ExecArgv(Argv().data());
}

int WriteCommand::Run(const std::function<void(std::string_view)>& onOutput) const {
    return UPDATE_ExecArgvWatched(Argv().data(), onOutput);
}

int UPDATE_RunWithRetries(const std::function<int(uint32_t attempt)>& run, bool nor,
                          const std::function<int()>& beforeRetry) {
    for (uint32_t attempt = 0; attempt < UPDATE_WRITE_ATTEMPTS; ++attempt) {
        int ret = run(attempt + 1);
        if (ret == 0) {
            return 0;
        }
        if (nor) {
            UPDATE_LOG("NOR flash write failed[%d] error [%d]\n", attempt, ret);
        } else {
            UPDATE_LOG("NAND flash write failed[%d].\n", attempt);
        }
        if (attempt == UPDATE_WRITE_ATTEMPTS - 1) {
            break;
        }
        UPDATE_Pause(UPDATE_PAUSE_E::Retry, 1);
        if (beforeRetry) {
            int ret = beforeRetry();
            if (ret != 0) {
                return ret;
            }
        }
    }
    UPDATE_LOG(nor ? "NOR flash write final failed.\n" : "NAND flash write final failed.\n");
    return -1;
}

std::string UPDATE_Decimal(unsigned long value) {
    // A 64-bit value needs at most 20 digits plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lu", value);
    return text;
}
