// Running from RAM, and refusing a second instance.
#pragma once

// Makes the tool run from its RAM copy /tmp/memupdate: returns 0 when it already does
// (or runs as a package's tool, /tmp/busybox); otherwise replaces the process image and
// returns only on failure (nonzero).
int RelocateUpdate(char** argv);

// Number of running processes called `name`, or -1 when it cannot tell.
int FUNC_CountPid(const char* name);
