// The manufacturing information of a customisation archive, loaded with the unit's own
// identity lines (serial numbers, MAC address) in place of the archive's.
#pragma once

// Writes to `target` a copy of `source` whose identity lines are this unit's, taken
// from /proc/env. Every other line is copied byte for byte. 0 or -1; on -1 no target
// is left behind.
int UPDATE_AdaptManuInfo(const char* source, const char* target);

// Adapts `path` into /tmp/oem/manuinfoTmp.txt and hands that to "loadtools ... ManuInfo".
// 0 when `path` does not exist or loading succeeded, otherwise the failing step's result.
int UPDATE_LoadManuInfo(const char* path);
