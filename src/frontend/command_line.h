// The update tool's command line: parsing it into an UpdateRequest, the usage text and
// the server address check.
#pragma once

#include "shared/update_request.h"

// Fills `request` from the command line (argv[0], the tool's name, is not parsed).
// Words it does not know are appended, each with one blank, to `szExtraPara` (a text
// of UPDATE_PARA_SIZE bytes). 0 when every word was understood and the argument count
// fits the first word; -1 otherwise.
int UPDATE_ParseArgs(int argc, char** argv, UpdateRequest* request, char* szExtraPara);

// Prints the usage text on the console (never in the log file).
void UPDATE_Usage();

// 0 for a dotted quad of four groups of one to three digits; -1 otherwise.
int UPDATE_CheckIpAddr(const char* text);
// 0 when the source needs no server or Remote is well formed; -1 (after the usage text
// or the address messages) otherwise.
int UPDATE_CheckRemote(const UpdateRequest* request);
