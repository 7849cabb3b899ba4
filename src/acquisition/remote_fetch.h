// Bringing the package onto the recorder (tftp, ftp, HTTP, or in place) and reading the
// two leading blocks that the version check needs.
#pragma once

#include <cstdint>

inline constexpr int FETCH_ATTEMPTS = 3;
inline constexpr int FETCH_CMD_SIZE = 512;  // a command line holds at most 511 characters

// For tftp and ftp writes the client command line into `cmd` (FETCH_CMD_SIZE bytes) and
// returns 0, or -1 when the line would not fit; for the cloud source runs the HTTP
// download and returns its result; otherwise does nothing and returns 0.
int UPDATE_BuildLoadCmd(uint16_t TransType, const char* remote, const char* user,
                        const char* password, const char* remoteFile, const char* url, char* cmd);
// 0 when the package is in place, -1 after three failed attempts, or the download's
// nonzero result.
int UPDATE_GetRemoteBin(uint16_t TransType, const char* remote, const char* user,
                        const char* password, const char* remoteFile, const char* url);
// Fetches the package and reads bytes 0-255 into `head` and 256-2047 into `compatlist`
// (both zeroed by the caller). 0, the fetch's nonzero result, or -1 when the package
// cannot be opened or read.
int UPDATE_GetVersionHead(uint16_t TransType, const char* remote, const char* user,
                          const char* password, const char* remoteFile, const char* url, char* head,
                          char* compatlist);
// The failure lines for a package that cannot be opened, with the open's errno `err`.
void UPDATE_ReportUnopenedPackage(const char* path, int err);
// Reads the two leading blocks of the package at `path`, as UPDATE_GetVersionHead does
// after its fetch. 0 or -1.
int UPDATE_ReadVersionHead(const char* path, char* head, char* compatlist);
// Fetches one file, `remoteFile` on the server, to `localFile` by tftp or ftp (the
// single-image update's components), in up to three attempts. 0, or -1 after the last
// failure or for a source that is neither.
int UPDATE_FetchFile(uint16_t TransType, const char* remote, const char* user, const char* password,
                     const char* remoteFile, const char* localFile);
