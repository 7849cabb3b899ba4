// A command run in a recorder on a pseudo-terminal, as a person at the console sees it.
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "scenario/recorder_fixture.h"

struct PtyRun {
    std::string screen;  // everything the command wrote on the terminal
    int status = -1;
    termios before{};
    termios after{};
};

// Called after each look at the terminal with what is on it so far, the terminal's
// master end (to type on) and its slave end (to look at its modes).
using PTY_REACT_F = std::function<void(const std::string& screen, int master, int slave)>;

// Runs `command` in the recorder with a pseudo-terminal as its standard input, output
// and error, until it has ended and all it wrote is read (at most a minute).
PtyRun RunOnTerminal(Recorder& rec, const std::vector<std::string>& command,
                     const PTY_REACT_F& react = {});
