// The update tool's command line parsed into an UpdateRequest.
#pragma once

#include "shared/update_request.h"

// Fills `request` from the command line (argv[0], the tool's name, is not parsed).
// Words it does not know are appended, each with one blank, to `szExtraPara` (a text
// of UPDATE_PARA_SIZE bytes). 0 when every word was understood and the argument count
// fits the first word; -1 otherwise.
int UPDATE_ParseArgs(int argc, char** argv, UpdateRequest* request, char* szExtraPara);

// True for an option word whose following word is the ftp password, so that whatever
// prints a command line masks exactly what the parser takes as the password.
bool UPDATE_TakesPassword(const char* word);
