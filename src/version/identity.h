// What the running recorder is: board, boot loader, root file system, installed version.
// The probes answer 0 for yes and -1 for no (or unreadable).
#pragma once

#include <cstddef>

#include "support/board_probes.h"  // board type and boot loader revision
#include "support/root_fs.h"       // the root file system probes

// Sizes of the buffers the probes fill, terminator included.
inline constexpr std::size_t IDENTITY_VERSION_SIZE = 128;     // PUB, NEW and INN values
inline constexpr std::size_t IDENTITY_DATE_SIZE = 11;         // YYYY-MM-DD
inline constexpr std::size_t IDENTITY_TIME_SIZE = 9;          // hh:mm:ss
inline constexpr std::size_t IDENTITY_DATE_SUFFIX_SIZE = 10;  // ".YYMMDD"

// Reads /program/.version (or /.version). pub, new and inn: IDENTITY_VERSION_SIZE bytes;
// date: IDENTITY_DATE_SIZE; time: IDENTITY_TIME_SIZE.
int UPDATE_GetVersion(char* pub, char* newVersion, char* inn, char* date, char* time);
// Appends ".YYMMDD" from `date` to `newVersion`; `buf` has room for
// IDENTITY_DATE_SUFFIX_SIZE bytes.
void UPDATE_AppendBuildDate(const char* date, char* buf, char* newVersion);
