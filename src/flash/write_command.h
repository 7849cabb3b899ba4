// One command of the partition writer, kept as its words so that it runs without a
// shell: a path with a blank or a word such as "-o" in it stays one argument.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class WriteCommand {
  public:
    WriteCommand(std::initializer_list<std::string> words) : words_(words) {}

    // The words joined with single blanks, as the log shows the command.
    std::string Line() const;
    // Runs the first word as a path with the others as its arguments: 0 when it
    // exited with status 0, otherwise the runner's result.
    int Run() const;
    // The same, with the program's standard output shown to `onOutput` on its way to ours.
    int Run(const std::function<void(std::string_view)>& onOutput) const;

  private:
    std::vector<char*> Argv() const;

    std::vector<std::string> words_;
};

// How many times a partition writer tries a write.
inline constexpr uint32_t UPDATE_WRITE_ATTEMPTS = 10;

// Runs `attempt` (given its number, from 1) up to 10 times, pausing 1 second after each
// failure but the last. `nor` chooses the NOR or the NAND failure messages. `beforeRetry`,
// when given, runs after each pause, before the next attempt; its nonzero result ends
// the retries with that result. 0, or -1 after the tenth failure.
int UPDATE_RunWithRetries(const std::function<int(uint32_t attempt)>& attempt, bool nor,
                          const std::function<int()>& beforeRetry = {});

// A number as the command lines show it: "%lu".
std::string UPDATE_Decimal(unsigned long value);
