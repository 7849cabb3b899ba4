// The recorder's own programs and kernel interfaces that the tool relies on, in one
// place. Paths stay literal: on a development machine the simulated recorder supplies
// them.
#pragma once

#include <cstddef>

// Kernel and board pseudo-files.
inline constexpr const char* PROC_BOARD_TYPE = "/proc/board_type";
inline constexpr const char* PROC_UBOOT_REV = "/proc/uboot_rev";
inline constexpr const char* PROC_ENV = "/proc/env";
inline constexpr const char* PROC_CMDLINE = "/proc/cmdline";
inline constexpr const char* PROC_MOUNTS = "/proc/mounts";
inline constexpr const char* PROC_MTD = "/proc/mtd";
inline constexpr const char* PROC_SELF_EXE = "/proc/self/exe";
inline constexpr const char* PROC_DROP_CACHES = "/proc/sys/vm/drop_caches";
inline constexpr const char* PROC_RMC_TEST = "/proc/rmc/test";
inline constexpr const char* NVRAM_DEVICE = "/dev/hal_nvram";

// Programs of the recorder's firmware.
inline constexpr const char* TOOL_NANDWRITE = "/usr/sbin/nandwrite";
inline constexpr const char* TOOL_NANDWRITE_MBOOT = "/usr/sbin/nandwrite_mboot";
inline constexpr const char* TOOL_UBIUPDATEVOL = "/usr/sbin/ubiupdatevol";
inline constexpr const char* TOOL_MMCWRITE = "mmcwrite";
inline constexpr const char* TOOL_MKFS_EXT4 = "mkfs.ext4";
inline constexpr const char* TOOL_FLASH_TOOL = "flash_tool";
inline constexpr const char* TOOL_LOADTOOLS = "loadtools";
inline constexpr const char* TOOL_SYSTEM_BUSYBOX = "/bin/busybox";
inline constexpr const char* TOOL_TFTP = "tftp";
inline constexpr const char* TOOL_FTPGET = "ftpget";

// Fixed paths of the tool itself.
inline constexpr const char* PATH_PACKAGE = "/tmp/Program.bin";
inline constexpr const char* PATH_MEMUPDATE = "/tmp/memupdate";
inline constexpr const char* PATH_PACKAGE_TOOL = "/tmp/busybox";
inline constexpr const char* PATH_PS_RESULT = "/tmp/psResult";

// Runs `command` through the shell and reads the first line it prints (at most
// size - 1 characters, line end included) into `out`. 0 when a line was read; -1 when
// the command could not be started or printed nothing.
int UPDATE_ReadCommandLine(const char* command, char* out, size_t size);
