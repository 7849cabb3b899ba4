#include "package/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "support/device_tools.h"
#include "support/file_io.h"
#include "support/log.h"

int UPDATE_UnpackFile(const char* pszBinFile, uint32_t FileOffset, uint32_t FileLength,
                      const char* pszUnpackFileName) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[PACKAGE_CHUNK_SIZE]());
    if (!buffer) {
        UPDATE_LOG_CONSOLE("malloc head memery failed!\n");
        return -1;
    }
    UniqueFd in(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        UPDATE_LOG("Get Binfile: %s failed\n", pszBinFile);
        return -1;
    }
    if (::lseek(in.get(), static_cast<off_t>(FileOffset), SEEK_SET) < 0) {
        UPDATE_LOG("lseek image file failed. BinFile:%s\n", pszBinFile);
        return -1;
    }
    UniqueFd out(::open(pszUnpackFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
    if (!out.valid()) {
        UPDATE_LOG("open pszUnpackFileName file:%s. fail\n", pszUnpackFileName);
        return -1;
    }

    uint32_t remaining = FileLength;
    while (remaining > 0) {
        const size_t want = std::min<size_t>(PACKAGE_CHUNK_SIZE, remaining);
        ssize_t got = UPDATE_ReadFull(in.get(), buffer.get(), want);
        if (got < 0) {
            UPDATE_LOG("read bin file fail\n");
            return -1;
        }
        if (got > 0 && UPDATE_WriteFull(out.get(), buffer.get(), static_cast<size_t>(got)) != 0) {
            UPDATE_LOG("write new file fail\n");
            return -1;
        }
        remaining -= static_cast<uint32_t>(got);
        // A tool or archive cut short must never pass for a whole one.
        if (static_cast<size_t>(got) < want) {
            UPDATE_LOG(
                "bin file %s ends %u bytes before the end of the image (offset %u, "
                "length %u)\n",
                pszBinFile, remaining, FileOffset, FileLength);
            return -1;
        }
    }
    return 0;
}

int UPDATE_UnpackUpdateTool(const SUB_IMAGE_S& entry, const char* pszBinFile) {
    UPDATE_LOG_FILE("replace update ......\n");
    UPDATE_LOG_FILE("read FileName:%.128s, FileLength:%d, FileOffset: %d, pszBinFile: %s\n",
                    entry.FileName, static_cast<int>(entry.FileLength),
                    static_cast<int>(entry.FileOffset), pszBinFile);
    int result =
        UPDATE_UnpackFile(pszBinFile, entry.FileOffset, entry.FileLength, PATH_PACKAGE_TOOL);
    if (result != 0) {
        UPDATE_LOG_FILE("unpack update to %s failed.\n", PATH_PACKAGE_TOOL);
    }
    return result;
}
