/*
 * Answers two questions about a package from its path: which directory it lies in, and whether it
 * must be copied before the update. The relocation test compares the path with the fixed location
 * first and asks the kernel through statfs when the names differ. No state is kept between calls.
 */
#include "package/package_location.h"

#include <sys/vfs.h>

#include <cerrno>
#include <cstring>

#include "shared/package_format.h"
#include "support/device_tools.h"
#include "support/log.h"

namespace {

constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458f6;

}  // namespace

int UPDATE_IsRamFs(const char* path) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0) {
        UPDATE_LOG("update check fs of file %s error %s.\n", path, std::strerror(errno));
        return 0;
    }
    // f_type is signed on some targets; the magic numbers are compared as 32-bit values.
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    if (type == kTmpfsMagic || type == kRamfsMagic) {
        return 1;
    }
    UPDATE_LOG("update file %s in fs 0x%lx (neither 0x%lx nor 0x%lx).\n", path, type, kTmpfsMagic,
               kRamfsMagic);
    return 0;
}

int UPDATE_NeedRelocate(const char* pszBinFile) {
    if (std::strcmp(pszBinFile, PATH_PACKAGE) == 0) {
        return 0;
    }
    // A failed statfs reads as "not RAM" here, so an unknown file system leads to a copy.
    return UPDATE_IsRamFs(pszBinFile) == 1 ? 0 : 1;
}

int UPDATE_GetBinDir(const char* pszBinFile, char* dir, size_t size) {
    // "." and its NUL need two bytes.
    if (size <= 1) {
        return -1;
    }
    const char* name = std::strstr(pszBinFile, PACKAGE_FILE_NAME);
    if (name == nullptr) {
        UPDATE_LOG("update invalid bin file %s (no %s).\n", pszBinFile, PACKAGE_FILE_NAME);
        return -1;
    }
    const size_t len = static_cast<size_t>(name - pszBinFile);
    // The NUL needs a byte too: "/tmp/Program.bin" has a directory part of 5 characters, so size 5
    // is refused and 6 is enough.
    if (len >= size) {
        UPDATE_LOG("update invalid bin file %s (unexpected size %u, max %u).\n", pszBinFile,
                   static_cast<unsigned>(len), static_cast<unsigned>(size - 1));
        return -1;
    }
    if (len == 0) {
        std::strcpy(dir, ".");
    } else {
        std::memcpy(dir, pszBinFile, len);
        dir[len] = '\0';
    }
    return 0;
}
