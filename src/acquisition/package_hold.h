// The one file a run checks, unpacks and writes from. Whatever the package's path
// names at the start may be swapped later by another account, or read back otherwise
// by a USB stick; from here on the run reads only a file that nobody but root can change.
#pragma once

#include <cstddef>

// Keeps the package at `localPath` (a text of `size` bytes) in place when only root can
// change it, it lies on a RAM file system and its directory takes the handover's second
// name; otherwise copies it, from one descriptor, into a fresh /tmp/Program.bin of the
// tool's own and writes that path into `localPath`. 0 kept, 1 copied, -1 with the
// reason logged (nothing of the package's is then used).
int UPDATE_HoldPackage(char* localPath, size_t size);
