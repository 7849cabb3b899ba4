#pragma once

// Removes the write protection of a NOR boot flash at the end of a run; nothing on NAND
// and eMMC boards.
void UPDATE_UnlockFlash();
