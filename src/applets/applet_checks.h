// The checking routines of the MTD applets. Each one that can fail prints its
// "update: ..." message on standard error and ends the process with status 1: an
// applet run is one process, and the partition writer retries the whole command.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "support/file_io.h"
#include "support/platform_fd.h"

// Size of every read, write and compare of the applets.
inline constexpr size_t APPLET_CHUNK_SIZE = 8192;

// "update: " and the formatted message on standard error, then exit status 1.
[[noreturn]] void APPLET_Die(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a word of the command line is "--help": the usage is then the whole answer,
// on standard output and with status 0, and no device is opened.
bool APPLET_AsksHelp(int argc, char** argv);

void* APPLET_AllocOrDie(size_t n);
// An ordinary file (the image to copy).
UniqueFd APPLET_OpenOrDie(const char* path, int flags);
// An MTD device, through the platform seam.
UniqueMtdFd APPLET_OpenDeviceOrDie(const char* path, int flags);

off_t APPLET_SeekOrDie(const UniqueFd& fd, off_t offset, int whence);
off_t APPLET_SeekOrDie(const UniqueMtdFd& fd, off_t offset, int whence);

// Read until n bytes, the end or an error; EINTR is retried. The count read, or -1
// when an error came before any byte.
ssize_t APPLET_ReadFull(const UniqueFd& fd, void* buf, size_t n);
ssize_t APPLET_ReadFull(const UniqueMtdFd& fd, void* buf, size_t n);
// APPLET_ReadFull, and anything short of n bytes is fatal ("update: short read").
void APPLET_ReadExactOrDie(const UniqueFd& fd, void* buf, size_t n);
void APPLET_ReadExactOrDie(const UniqueMtdFd& fd, void* buf, size_t n);
// Write until n bytes or an error; EINTR is retried. The count written, or -1 when an
// error came before any byte.
ssize_t APPLET_WriteFull(const UniqueMtdFd& fd, const void* buf, size_t n);

// MEMGETINFO, MEMERASE, MEMUNLOCK or MEMGETBADBLOCK on the device; the request's
// result, or the end of the process with "update: ioctl %#x failed (error %s)".
int APPLET_IoctlOrDie(const UniqueMtdFd& fd, unsigned long request, void* arg);

// "\r<label>: <count>/<total> (<percent>%) " on standard output, everything flushed.
void APPLET_ShowProgress(const char* label, unsigned long count, unsigned long total);
// The newline that closes a progress line.
void APPLET_EndProgress();
