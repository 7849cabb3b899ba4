// Descriptor helpers: a closing holder and whole reads and writes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "support/fd_holder.h"

// A file descriptor that is closed when its holder goes out of scope.
using UniqueFd = FdHolder<::close>;

// Reads until `len` bytes or the end of the file; the count read, or -1 on a read error.
ssize_t UPDATE_ReadFull(int fd, void* buf, size_t len);
// Writes all `len` bytes; 0, or -1 on a write error.
int UPDATE_WriteFull(int fd, const void* buf, size_t len);
