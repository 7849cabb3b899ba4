// One command of the partition writer, kept as its words so that it runs without a
// shell: a path with a blank or a word such as "-o" in it stays one argument.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class WriteCommand {
  public:
    WriteCommand(std::initializer_list<std::string> words) : words_(words) {}

    // The words joined with single blanks, as the log shows the command.
    std::string Line() const;
    // Runs the first word as a path with the others as its arguments: 0 when it
    // exited with status 0, otherwise the runner's result.
    int Run() const;

  private:
    std::vector<std::string> words_;
};

// Runs `command` up to 10 times, pausing 1 second after each failure but the last.
// `nor` chooses the NOR or the NAND failure messages. 0, or -1 after the tenth failure.
int UPDATE_RunWithRetries(const WriteCommand& command, bool nor);

// A number as the command lines show it: "%lu".
std::string UPDATE_Decimal(unsigned long value);
