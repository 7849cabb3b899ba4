// Where a package lies: its directory, and whether it sits on a RAM file system.
#pragma once

#include <cstddef>

// 1 when `path` lies on tmpfs or ramfs, else 0 (also when the file system is unknown).
int UPDATE_IsRamFs(const char* path);
// 0 when the package is /tmp/Program.bin or lies on a RAM file system; 1 when it must be
// copied to /tmp/Program.bin before the running tool is replaced.
int UPDATE_NeedRelocate(const char* pszBinFile);
// The directory part of the package path (up to "Program.bin", trailing '/' kept; "."
// for a bare name) into `dir` of `size` bytes. 0 or -1.
int UPDATE_GetBinDir(const char* pszBinFile, char* dir, size_t size);
