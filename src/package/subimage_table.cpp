#include "package/subimage_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "support/file_io.h"
#include "support/log.h"

namespace {

const SUB_IMAGE_S kAbsent{};

}  // namespace

const SUB_IMAGE_S& UPDATE_AbsentImage() {
    return kAbsent;
}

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
    // A count the header area cannot hold is as unreadable as a missing one, so the
    // reader never allocates or indexes beyond the fourteen entries a package can carry.
    if (UPDATE_ReadFull(fd.get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count) ||
        count == 0 || count > PACKAGE_MAX_SUB_IMAGES) {
        UPDATE_LOG("Read image file failed. BinFile:%s\n", pszBinFile);
        return nullptr;
    }
    UPDATE_LOG("sub image count %lu\n", static_cast<unsigned long>(count));

    SubImageTablePtr table(new (std::nothrow) SUB_IMAGE_TABLE_S);
    if (table) {
        table->pstFileStruct.reset(new (std::nothrow) SUB_IMAGE_S[count]());
    }
    if (!table || !table->pstFileStruct) {
        UPDATE_LOG("malloc pstFileStruct failed.\n");
        return nullptr;
    }
    table->SubImageCount = count;
    const size_t want = sizeof(SUB_IMAGE_S) * count;
    ssize_t got = UPDATE_ReadFull(fd.get(), table->pstFileStruct.get(), want);
    if (got < 0) {
        UPDATE_LOG("Read image file failed.\n");
        return nullptr;
    }
    // A table cut short by the end of the file is accepted; an entry the file holds only
    // in part is cleared with the missing ones, so that it reads as absent rather than
    // as a length without its offset.
    const size_t whole = static_cast<size_t>(got) / sizeof(SUB_IMAGE_S);
    if (whole < count) {
        std::memset(&table->pstFileStruct[whole], 0, sizeof(SUB_IMAGE_S) * (count - whole));
    }
    return table;
}
