// The encoders that turn a request back into words for a relaunched copy of the tool.
#pragma once

#include <cstdint>
#include <string>

struct UpdateRequest;

// The encoders append to `szUpdatePara`, a text of UPDATE_PARA_SIZE bytes zeroed by its
// owner. A piece that does not fit is left out whole, so the text always ends on a
// word boundary. 0, or -1 when a pointer is missing or something was left out.

// The word a relaunched tool understands for one update type: its image role's relaunch
// word, or the full update's; empty for a type without one.
std::string UPDATE_TypeWord(uint32_t type);
// The word of one update type followed by a blank; for anything else "all " unless
// `noFallback` is 1.
int UPDATE_EncodeType(uint32_t type, int noFallback, char* szUpdatePara);
// " -f" when `force` is 1, then " -r" when `reboot` is 1 and " -w" otherwise.
int UPDATE_EncodeFlags(int force, int reboot, char* szUpdatePara);
// The parameters of the pass-through relaunch: the type word (no fallback), "-f ",
// "-w " and the pass-through text.
int UPDATE_EncodePara(const UpdateRequest* request, const char* szExtraPara, char* szUpdatePara);
