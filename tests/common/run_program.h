// Runs a program for a test and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace testcommon {

struct ProgramRun {
    int status = -1;  // exit status, 128 + signal, or -1 when it could not start
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the rest as its arguments and `input` as its standard
// input, and waits for it. Output goes through memory files, so it works where no
// scratch directory is known (the host, or inside a recorder).
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = "");
// The same for `program` with `args`, with no input.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace testcommon
