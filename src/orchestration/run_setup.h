// What every run of the tool sets up before it takes a route: the board it runs on and
// the records its progress goes to.
#pragma once

#include <cstdint>

// Clears UpdateStatus, DownloadStat and the failure cause, installs the progress publisher and
// selects the build's board layout. 0, or -1 when the build has no layout for its board.
int UPDATE_StartRun();
// The update types the run's board can write (its UpdateMask); 0 before a board is
// selected.
uint32_t UPDATE_RunBoardTypes();
// The log lines that name the run's signature policy and board layout.
void UPDATE_LogRunSetup();
