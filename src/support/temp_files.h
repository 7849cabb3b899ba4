// Removal of the package and progress files an update leaves in /tmp.
#pragma once

// Removes /tmp/Program.bin and /tmp/psResult.
void UPDATE_CleanTemp();
// UPDATE_CleanTemp and the progress file.
void UPDATE_CleanRate();
