// Running the recorder's commands and programs. All runners wait for the child, with no
// timeout.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Set once the recorder's own services have been stopped in this process.
extern int ServicesStopped;

// Runs `cmdline` through /bin/sh. 0, the shell's exit code (1 to 255), or -1 when the
// shell could not be run or was ended by a signal.
int UPDATE_System(const char* cmdline);
// Splits `cmdline` at blanks and tabs and runs it without a shell (first word is a
// path). At most 30 words of at most 63 characters; the line is under 512 characters.
int UPDATE_ExecCmd(const char* cmdline);
// Runs argv[0] (a path, not searched) and reports how it ended: its exit status, or -1
// when it was ended by a signal or could not be waited for.
int UPDATE_ExecArgv(char* const argv[]);
// What a watched program writes on its standard output, piece by piece as it comes.
using UPDATE_OUTPUT_F = std::function<void(std::string_view)>;
// UPDATE_ExecArgv, with the program's standard output passed on to ours unchanged and
// shown to `onOutput` on the way (a writer's progress lines).
int UPDATE_ExecArgvWatched(char* const argv[], const UPDATE_OUTPUT_F& onOutput);
// Stops the recorder's services (board agent, daemon, core).
void UPDATE_StopServices();

// One word for the shell: `value` in single quotes, so that no character of it is
// interpreted. Every value from outside the tool goes into a shell line through this.
std::string UPDATE_ShellQuote(std::string_view value);
