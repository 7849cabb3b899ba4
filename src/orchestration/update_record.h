#pragma once

inline constexpr const char* PATH_UPDATE_RECORD = "/var/runtime/log/update_record.log";

// Rewrites the record of the last full update: the installed inner version, the
// package's, and the date.
void UPDATE_WriteRecord(const char* packageInnerVersion);
