#pragma once

#include "shared/update_request.h"

// The pass-through text: command-line words the parser did not understand.
extern char szExtraPara[UPDATE_PARA_SIZE];

// The update tool: start-up, dispatch and the run's result.
int UPDATE_Main(int argc, char** argv);
