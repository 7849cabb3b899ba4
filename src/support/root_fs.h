// What the running system's root file system is, from the kernel command line and the
// mount table. Each probe answers 0 for yes and -1 for no (or unreadable).
#pragma once

int UPDATE_CmdlineHasYaffs2();
int UPDATE_CmdlineHasJffs2();
int UPDATE_CmdlineHasSquashfs();
int UPDATE_CmdlineHasExt4();
// The four probes' answers (true for yes) from one reading of the command line, for a
// caller that asks all four: the command line does not change while the system runs.
struct CMDLINE_FS_S {
    bool Yaffs2;
    bool Jffs2;
    bool Squashfs;
    bool Ext4;
};
CMDLINE_FS_S UPDATE_CmdlineFileSystems();
// The configuration volume ubi1_0 is mounted on /var/runtime.
int UPDATE_IsUbiRuntime();
