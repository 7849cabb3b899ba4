// What the running system's root file system is, from the kernel command line and the
// mount table. Each probe answers 0 for yes and -1 for no (or unreadable).
#pragma once

int UPDATE_CmdlineHasYaffs2();
int UPDATE_CmdlineHasJffs2();
int UPDATE_CmdlineHasSquashfs();
int UPDATE_CmdlineHasExt4();
// The configuration volume ubi1_0 is mounted on /var/runtime.
int UPDATE_IsUbiRuntime();
