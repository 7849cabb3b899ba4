// Running the update tool unpacked from a package (/tmp/busybox) to its end.
#pragma once

// Starts /tmp/busybox with "update", "-local", `dir`, the words of `szUpdatePara` and
// "-loop", each one shell word, and waits for it. Its result through the shell, or -1
// when the command line would not fit.
int UPDATE_LaunchUpdate(const char* dir, const char* szUpdatePara);

// True while the worker waits for a relaunched tool, which publishes its progress only in
// the progress file: the watch then counts no stall polls, so it never gives up on (and
// reboots under) a tool that may still be writing flash.
bool UPDATE_RelaunchWaiting();
void UPDATE_SetRelaunchWait(bool waiting);
