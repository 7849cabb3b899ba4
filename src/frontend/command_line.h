// The update tool's command line: parsing it into an UpdateRequest, the usage text,
// the server address check, and the encoders that turn a request back into words for
// a relaunched copy of the tool.
#pragma once

#include <cstdint>

#include "frontend/update_request.h"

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

// The encoders append to `szUpdatePara`, a text of UPDATE_PARA_SIZE bytes zeroed by its
// owner. A piece that does not fit is left out whole, so the text always ends on a
// word boundary. 0, or -1 when a pointer is missing or something was left out.

// The word of one update type followed by a blank; for anything else "all " unless
// `noFallback` is 1.
int UPDATE_EncodeType(uint32_t type, int noFallback, char* szUpdatePara);
// " -f" when `force` is 1, then " -r" when `reboot` is 1 and " -w" otherwise.
int UPDATE_EncodeFlags(int force, int reboot, char* szUpdatePara);
// The parameters of the pass-through relaunch: the type word (no fallback), "-f ",
// "-w " and the pass-through text.
int UPDATE_EncodePara(const UpdateRequest* request, const char* szExtraPara, char* szUpdatePara);
