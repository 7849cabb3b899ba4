// The platform seam: the only requests that differ between a real recorder and the
// simulated one. Everything else (files, commands, signals) is the same code in both
// builds. Exactly one implementation is linked: platform_recorder.cpp (Linux MTD
// character devices and the NVRAM driver) or sim/platform (the flash model).
//
// Every call follows the POSIX convention of the call it stands for: -1 with errno set
// on failure.
#pragma once

#include <mtd/mtd-user.h>
#include <sys/ioctl.h>  // the macros that MEMERASE and the other requests expand to
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "shared/nvram_item.h"

// Partition offsets and whole-chip images need 64-bit positions on the 32-bit recorder
// too; the build defines _FILE_OFFSET_BITS=64 there.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits (build with _FILE_OFFSET_BITS=64)");

// The MTD records cross into the kernel as they are: the same bytes on every target.
static_assert(sizeof(erase_info_user) == 8 && MEMERASE == 0x40084D02);
static_assert(sizeof(mtd_info_user) == 32 && offsetof(mtd_info_user, size) == 8);
static_assert(sizeof(loff_t) == 8);

namespace platform {

// MTD devices (/dev/mtdN). `mtd_open` takes open(2) flags and gives a descriptor that
// only the other mtd_ calls accept.
int mtd_open(const char* path, int flags);
ssize_t mtd_read(int fd, void* buf, size_t len);
ssize_t mtd_write(int fd, const void* buf, size_t len);
off_t mtd_seek(int fd, off_t offset, int whence);
int mtd_close(int fd);
int mtd_get_info(int fd, mtd_info_user* info);          // MEMGETINFO
int mtd_erase(int fd, const erase_info_user* erase);    // MEMERASE
int mtd_unlock(int fd, const erase_info_user* region);  // MEMUNLOCK
int mtd_get_bad_block(int fd, const loff_t* offset);    // MEMGETBADBLOCK: 1 bad, 0 good
// True when `path` names a character device (an MTD device in the simulator).
bool is_char_device(const char* path);

// The NVRAM driver (/dev/hal_nvram). `nvram_open` takes open(2) flags.
int nvram_open(const char* path, int flags);
int nvram_request(int fd, unsigned long request, NVRAM_ENV_S* item);  // get or set
int nvram_close(int fd);

}  // namespace platform
