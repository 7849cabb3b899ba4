#include "package/subimage_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "package/unique_fd.h"
#include "support/log.h"

namespace {

const SUB_IMAGE_S kAbsent{};

// Reads up to `len` bytes; a short count means the end of the file. -1 on a read error.
ssize_t read_full(int fd, void* buf, size_t len) {
    size_t done = 0;
    auto* out = static_cast<char*>(buf);
    while (done < len) {
        ssize_t n = ::read(fd, out + done, len - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

const SUB_IMAGE_S& UPDATE_AbsentImage() { return kAbsent; }

const SUB_IMAGE_S& SUB_IMAGE_TABLE_S::Entry(uint32_t position) const {
    if (position >= SubImageCount || !pstFileStruct) {
        return kAbsent;
    }
    return pstFileStruct[position];
}

SubImageTablePtr UPDATE_ReadSubImageTable(const char* pszBinFile) {
    UniqueFd fd(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        UPDATE_LOG("Get patifition failed. BinFile:%s\n", pszBinFile);
        return nullptr;
    }
    if (::lseek(fd.get(), static_cast<off_t>(PACKAGE_COUNT_OFFSET), SEEK_SET) < 0) {
        UPDATE_LOG("lseek image file failed. BinFile:%s\n", pszBinFile);
        return nullptr;
    }
    uint32_t count = 0;
    // A count the header area cannot hold is as unreadable as a missing one: the reader
    // never allocates or indexes beyond the fourteen entries a package can carry.
    if (read_full(fd.get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count) ||
        count == 0 || count > PACKAGE_MAX_SUB_IMAGES) {
        UPDATE_LOG("Read image file failed. BinFile:%s\n", pszBinFile);
        return nullptr;
    }
    UPDATE_LOG("sub image count %lu\n", static_cast<unsigned long>(count));

    auto table = std::unique_ptr<SUB_IMAGE_TABLE_S>(new (std::nothrow) SUB_IMAGE_TABLE_S);
    if (table) {
        table->pstFileStruct.reset(new (std::nothrow) SUB_IMAGE_S[count]());
    }
    if (!table || !table->pstFileStruct) {
        UPDATE_LOG("malloc pstFileStruct failed.\n");
        return nullptr;
    }
    table->SubImageCount = count;
    // A short read is accepted: the entries the file does not reach stay zero.
    if (read_full(fd.get(), table->pstFileStruct.get(), sizeof(SUB_IMAGE_S) * count) < 0) {
        UPDATE_LOG("Read image file failed.\n");
        return nullptr;
    }
    return table;
}
