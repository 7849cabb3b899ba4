// The server address check.
#pragma once

struct UpdateRequest;

// 0 for a dotted quad of four groups of one to three digits; -1 otherwise.
int UPDATE_CheckIpAddr(const char* text);
// 0 when the source needs no server or Remote is well formed; -1 (after the usage text
// or the address messages) otherwise.
int UPDATE_CheckRemote(const UpdateRequest* request);
