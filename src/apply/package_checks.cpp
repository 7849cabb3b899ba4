#include "apply/package_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "package/package_signature.h"
#include "package/subimage_table.h"
#include "shared/head_fields.h"
#include "shared/package_format.h"
#include "support/crc.h"
#include "support/failure_cause.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/temp_files.h"

namespace {

// Why an entry cannot be read from the package, or nullptr when it can.
const char* ImageFault(const SUB_IMAGE_S& entry, uint64_t packageSize) {
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus length 0x20 gives 0x100000010 and is
    // refused, while a 32-bit sum would wrap to 0x10 and seem to end inside the package.
    const uint64_t end = uint64_t{entry.FileOffset} + entry.FileLength;
    if (end > UINT32_MAX) {
        return "its offset plus length overflows 32 bits";
    }
    if (entry.FileOffset < PACKAGE_PAYLOAD_OFFSET) {
        return "it overlaps the package head or table";
    }
    // An image may end exactly at the package's end: offset 1000 with length 500 is accepted in a
    // package of 1500 bytes.
    if (end > packageSize) {
        return "it ends past the end of the package";
    }
    return nullptr;
}

// The head's fields; an unreadable head reads as four empty fields, which announce 0.
void ReadHeadFields(const char* pszBinFile, HEAD_FIELDS_S* fields) {
    char head[PACKAGE_HEAD_SIZE] = {};
    *fields = {};
    UniqueFd fd(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || UPDATE_ReadFull(fd.get(), head, sizeof head) <= 0) {
        // Claiming four fields makes HeadAnnouncesCrc answer true, so a forced run cannot skip the
        // checksum just because the head failed to read.
        fields->FieldCount = 4;
        return;
    }
    UPDATE_SplitHead(head, sizeof head, fields);
}

bool HeadAnnouncesCrc(const char* pszBinFile) {
    HEAD_FIELDS_S fields;
    ReadHeadFields(pszBinFile, &fields);
    return fields.FieldCount >= 4;
}

}  // namespace

uint32_t UPDATE_AnnouncedCrc(const char* pszBinFile) {
    HEAD_FIELDS_S fields;
    ReadHeadFields(pszBinFile, &fields);
    return UPDATE_ParseCrcSum(fields.CrcSum);
}

int UPDATE_CheckPackageCrc(uint32_t crcNum, int forceFlag, const char* pszBinFile) {
    if (forceFlag == 1 && !HeadAnnouncesCrc(pszBinFile)) {
        UPDATE_LOG("the package head announces no checksum: forced update goes on unverified\n");
    } else if (UPDATE_CheckCrc(crcNum, pszBinFile) != 0) {
        UPDATE_LOG("update check crc failed.\n");
        UPDATE_SetCause(
            "the package %s is damaged: its bytes do not match the checksum in its head",
            pszBinFile);
        UPDATE_CleanRate();
        return -4;
    }
    // Forcing skips a missing checksum, never the signature.
    if (UPDATE_CheckSignature(pszBinFile) != 0) {
        UPDATE_CleanRate();
        return -1;
    }
    return 0;
}

int UPDATE_CheckPackage(uint32_t crcNum, int forceFlag, const char* pszBinFile,
                        const SUB_IMAGE_TABLE_S* table) {
    int ret = UPDATE_CheckPackageCrc(crcNum, forceFlag, pszBinFile);
    if (ret != 0) {
        return ret;
    }
    return UPDATE_CheckImageBounds(pszBinFile, table) != 0 ? -1 : 0;
}

int UPDATE_CheckImageBounds(const char* pszBinFile, const SUB_IMAGE_TABLE_S* table) {
    struct stat st = {};
    if (::stat(pszBinFile, &st) != 0) {
        const char* error = std::strerror(errno);
        UPDATE_LOG_CAUSE("cannot examine package %s, error: %s\n", pszBinFile, error);
        return -1;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    for (uint32_t i = 0; table != nullptr && i < table->SubImageCount; ++i) {
        const SUB_IMAGE_S& entry = table->Entry(i);
        const char* fault = entry.FileLength != 0 ? ImageFault(entry, size) : nullptr;
        if (fault != nullptr) {
            UPDATE_LOG_CAUSE(
                "package refused before any write: sub-image %u (%.*s, offset %u, length %u) "
                "is unusable, %s (package size %llu)\n",
                i, static_cast<int>(sizeof entry.FileName), entry.FileName, entry.FileOffset,
                entry.FileLength, fault, static_cast<unsigned long long>(size));
            return -1;
        }
    }
    return 0;
}
