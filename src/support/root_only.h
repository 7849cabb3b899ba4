// Whether a file can be changed by nobody but the account the tool runs as (root on the
// recorder): what the tool then checks stays what it later reads by the same name.
#pragma once

// nullptr when `path` is absolute and names a regular file of the tool's own account,
// writable by nobody else, reached through directories that are that account's and
// writable by nobody else or sticky (as /tmp), none of them a link. Otherwise why not,
// as a phrase for a log line.
const char* UPDATE_RootOnlyFileFault(const char* path);
// The same for the directory `path` itself and the directories above it; the directory
// itself must not be writable by others even when sticky.
const char* UPDATE_RootOnlyDirFault(const char* path);
// 1 when `path` lies on tmpfs or ramfs, 0 when on another file system, -1 when statfs
// fails (errno set); `type` gets the file-system magic when known.
int UPDATE_RamFsType(const char* path, unsigned long* type);
inline constexpr unsigned long UPDATE_TMPFS_MAGIC = 0x01021994;
inline constexpr unsigned long UPDATE_RAMFS_MAGIC = 0x858458f6;
