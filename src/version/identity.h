// What the running recorder is: board, boot loader, root file system, installed version.
// The probes answer 0 for yes and -1 for no (or unreadable).
#pragma once

int UPDATE_GetBoardType(char* out);  // out: 128 bytes; "Unknown" and -1 when unreadable
int UPDATE_GetUbootRev(char* out);   // out: 128 bytes; "Unknown" and -1 when unreadable
int UPDATE_CmdlineHasYaffs2();
int UPDATE_CmdlineHasJffs2();
int UPDATE_CmdlineHasSquashfs();
int UPDATE_CmdlineHasExt4();
int UPDATE_IsUbiRuntime();
// Reads /program/.version (or /.version). pub, new and inn: 128 bytes; date: 11; time: 9.
int UPDATE_GetVersion(char* pub, char* newVersion, char* inn, char* date, char* time);
// Appends ".YYMMDD" from `date` to `newVersion`; `buf` has room for 10 bytes.
void UPDATE_AppendBuildDate(const char* date, char* buf, char* newVersion);
// Prints the version report of kind 0 (inner version) or 20 (full) on the console.
void UPDATE_PrintVersion(int kind);
