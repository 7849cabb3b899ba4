#pragma once

// The pass-through text: command-line words the parser did not understand.
extern char szExtraPara[512];

// The update tool: start-up, dispatch and the run's result.
int UPDATE_Main(int argc, char** argv);
