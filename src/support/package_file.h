// The package file /tmp/Program.bin and the record of where a kept one came from. A
// package left by an earlier run is taken again only for the address it was downloaded
// from in full: every other writer of the file forgets the record first.
#pragma once

inline constexpr const char* PATH_PACKAGE_SOURCE = "/tmp/Program.bin.source";

// Forgets the record and makes /tmp/Program.bin a fresh empty file of the tool's own,
// for a recorder program to write into. 0, or -1 with errno set.
int UPDATE_PreparePackageFile();
// The same, returning the new file's read-write descriptor, or -1.
int UPDATE_CreatePackageFile();
// Forgets where a kept package came from.
void UPDATE_ForgetPackageSource();
// Records that /tmp/Program.bin, as it is now, is the whole download of `url`. 0 or -1.
int UPDATE_RecordPackageSource(const char* url);
// True when /tmp/Program.bin is the tool's own file and the record says it is the whole
// download of exactly `url`.
bool UPDATE_KeptPackageIsFrom(const char* url);
// True unless `path` names a file directly in /tmp that is not the tool's own file: a
// package found there may have been left by another account.
bool UPDATE_PackageIsTrusted(const char* path);
