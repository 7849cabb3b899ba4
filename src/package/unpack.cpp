#include "package/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "support/device_tools.h"
#include "support/failure_cause.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/own_files.h"

namespace {

// Copies `length` bytes from `in` (at its position) to `out`. 0, or -1 after a log line.
int CopyImage(int in, int out, const char* pszBinFile, uint32_t FileOffset, uint32_t FileLength,
              const char* pszUnpackFileName) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[PACKAGE_CHUNK_SIZE]());
    if (!buffer) {
        UPDATE_LOG_CONSOLE("malloc head memery failed!\n");
        return -1;
    }
    uint32_t remaining = FileLength;
    while (remaining > 0) {
        const size_t want = std::min<size_t>(PACKAGE_CHUNK_SIZE, remaining);
        ssize_t got = UPDATE_ReadFull(in, buffer.get(), want);
        if (got < 0) {
            const int err = errno;
            UPDATE_LOG("read bin file fail\n");
            UPDATE_SetCause("cannot read the package %s: %s", pszBinFile, std::strerror(err));
            return -1;
        }
        if (got > 0 && UPDATE_WriteFull(out, buffer.get(), static_cast<size_t>(got)) != 0) {
            const int err = errno;
            UPDATE_LOG("write new file fail\n");
            UPDATE_SetCause("cannot write %s: %s", pszUnpackFileName, std::strerror(err));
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

}  // namespace

int UPDATE_UnpackFile(const char* pszBinFile, uint32_t FileOffset, uint32_t FileLength,
                      const char* pszUnpackFileName) {
    UniqueFd in(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        UPDATE_LOG("Get Binfile: %s failed\n", pszBinFile);
        return -1;
    }
    if (::lseek(in.get(), static_cast<off_t>(FileOffset), SEEK_SET) < 0) {
        UPDATE_LOG("lseek image file failed. BinFile:%s\n", pszBinFile);
        return -1;
    }
    // The targets are fixed names in /tmp, the package's tool among them: made afresh,
    // never written through a planted link or into another account's file.
    UniqueFd out(UPDATE_CreateOwnFile(pszUnpackFileName, 0755));
    if (!out.valid()) {
        UPDATE_LOG("open pszUnpackFileName file:%s. fail\n", pszUnpackFileName);
        return -1;
    }
    if (CopyImage(in.get(), out.get(), pszBinFile, FileOffset, FileLength, pszUnpackFileName) !=
        0) {
        // The part written is no use to anyone, and on a full /tmp its room is what the
        // failure's own progress value needs.
        ::unlink(pszUnpackFileName);
        return -1;
    }
    return 0;
}

namespace {

// True when this process runs the package's tool itself.
bool RunsAsPackageTool() {
    char self[64] = {};
    ssize_t n = ::readlink(PROC_SELF_EXE, self, sizeof self - 1);
    return n > 0 && std::string_view(self, static_cast<size_t>(n)) == PATH_PACKAGE_TOOL;
}

}  // namespace

int UPDATE_UnpackUpdateTool(const SUB_IMAGE_S& entry, const char* pszBinFile) {
    UPDATE_LOG_FILE("replace update ......\n");
    // The package's tool never replaces itself by a package's tool: it would hand the
    // same words on to itself without end.
    if (RunsAsPackageTool()) {
        UPDATE_LOG_FILE("unpack update to %s failed: it is the running tool.\n", PATH_PACKAGE_TOOL);
        return -1;
    }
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
