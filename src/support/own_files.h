// Files the tool makes under fixed names in shared directories (/tmp, /var/log). The
// tool runs as root and /tmp is open to every account: a name found there may be a
// link planted to another file, or another account's file, so it is never written
// through, kept or run. Each of these files is the tool's own, made afresh.
#pragma once

#include <sys/types.h>

// Removes whatever has the name `path` and creates a new empty file there, exclusively
// and without following a link, with `mode` set on the descriptor. The descriptor
// (read and write), or -1 with errno set.
int UPDATE_CreateOwnFile(const char* path, mode_t mode);
// The same for a file a recorder program then writes into: an existing regular file of
// root's is written in place, so the program neither follows a link nor writes
// another account's file. 0, or -1 with errno set.
int UPDATE_PrepareOwnFile(const char* path, mode_t mode);
// Opens `path` for reading and writing (`flags` adds O_APPEND, O_TRUNC, O_SYNC, ...), keeping an
// existing file only when it is the tool's own (UPDATE_IsOwnFile) and has no other
// name; anything else at the name is removed and a new file made. The descriptor, or -1 with errno
// set.
int UPDATE_OpenOwnFile(const char* path, int flags, mode_t mode);
// True when `path` itself (not a link's target) is a regular file owned by the account
// the tool runs as and writable by nobody else.
bool UPDATE_IsOwnFile(const char* path);
// Creates the directory `path`, which must not exist (the caller removed it), and
// checks that what is there is the tool's own directory. 0, or -1 with errno set.
int UPDATE_CreateOwnDir(const char* path, mode_t mode);
// True when `path` is the tool's own file, or a link of the tool's own to one.
bool UPDATE_IsOwnTarget(const char* path);
// Copies the file `source` to a fresh file of the tool's own at `target`
// (UPDATE_CreateOwnFile). 0, or -1 with errno set.
int UPDATE_CopyToOwnFile(const char* source, const char* target, mode_t mode);
// Keeps a program at `path` only when it is the tool's own (UPDATE_IsOwnTarget); anything
// else there is replaced by an empty file of the tool's own that cannot be run, so a
// fixed command line naming the path never runs another account's program.
void UPDATE_DisarmForeignProgram(const char* path);
