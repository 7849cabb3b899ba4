/*
 * Answers from a package's path whether it must be copied first and which directory it lies in.
 */
#include "package/package_location.h"

#include <cerrno>
#include <cstring>

#include "shared/package_format.h"
#include "support/device_tools.h"
#include "support/log.h"
#include "support/root_only.h"

int UPDATE_IsRamFs(const char* path) {
    unsigned long type = 0;
    const int ram = UPDATE_RamFsType(path, &type);
    // An unknown file system counts as not RAM, so UPDATE_NeedRelocate then asks for a copy.
    if (ram < 0) {
        UPDATE_LOG("update check fs of file %s error %s.\n", path, std::strerror(errno));
        return 0;
    }
    if (ram == 1) {
        return 1;
    }
    UPDATE_LOG("update file %s in fs 0x%lx (neither 0x%lx nor 0x%lx).\n", path, type,
               UPDATE_TMPFS_MAGIC, UPDATE_RAMFS_MAGIC);
    return 0;
}

int UPDATE_NeedRelocate(const char* pszBinFile) {
    // Exact text match: the copy's own path is never copied again, whatever file system holds it.
    if (std::strcmp(pszBinFile, PATH_PACKAGE) == 0) {
        return 0;
    }
    return UPDATE_IsRamFs(pszBinFile) == 1 ? 0 : 1;
}

int UPDATE_GetBinDir(const char* pszBinFile, char* dir, size_t size) {
    if (size <= 1) {
        return -1;
    }
    const char* name = std::strstr(pszBinFile, PACKAGE_FILE_NAME);
    if (name == nullptr) {
        UPDATE_LOG("update invalid bin file %s (no %s).\n", pszBinFile, PACKAGE_FILE_NAME);
        return -1;
    }
    const size_t len = static_cast<size_t>(name - pszBinFile);
    // Equal is refused too, as the end byte needs room. For "/mnt/Program.bin" len is 5, so size
    // must be at least 6 to hold "/mnt/".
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
