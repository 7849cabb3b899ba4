// Keeping the running system off the flash while the tool writes it, and restoring the
// NOR chip's write protection state afterwards.
#pragma once

// The MTD devices that /proc/mtd lists; 0 when it cannot be read.
int UPDATE_CountMtd();
// Ends the kernel's JFFS2 garbage-collector thread of every MTD device.
void UPDATE_KillJffs2Gc();
// Puts the configuration file system on /var/runtime into read-only mode before its
// partition is rewritten, as far as the root file system allows it.
void UPDATE_RemountConfigRo();
// Lifts the write protection of the whole NOR chip; nothing on other flash.
void UPDATE_UnlockFlash();
