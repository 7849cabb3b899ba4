// Both boot environment copies rewritten with CRCs over the block size of the
// package's boot loader. The main copy is rewritten and read back before the backup
// copy is erased, so one copy stays valid through any single failure or power cut.
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bootenv/env_generation.h"
#include "bootenv/env_store.h"
#include "shared/recorded_versions.h"
#include "support/crc.h"
#include "support/failure_cause.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/platform_fd.h"

namespace {

constexpr const char* kMainPath = "/dev/mtd2";
constexpr const char* kBackupPath = "/dev/mtd7";
// Room for either generation's block, so a copy can be checked against both sizes.
constexpr size_t kBufferSize = ENV_BLOCK_SIZE_LARGE;

using Buffer = std::unique_ptr<unsigned char[]>;

Buffer Allocate() {
    return Buffer(new (std::nothrow) unsigned char[kBufferSize]());
}

uint32_t StoredCrc(const unsigned char* block) {
    return static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
           static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
}

uint32_t DataCrc(const unsigned char* block, uint32_t size) {
    return UPDATE_Crc32(0, block + 4, size - 4);
}

void StoreCrc(unsigned char* block, uint32_t size) {
    const uint32_t crc = DataCrc(block, size);
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<unsigned char>(crc >> (8 * i));
    }
}

// Whether the `got` bytes read hold a block with a right CRC for either generation.
bool CarriesValidCrc(const unsigned char* block, size_t got) {
    for (uint32_t size : {ENV_BLOCK_SIZE_SMALL, ENV_BLOCK_SIZE_LARGE}) {
        if (got >= size && StoredCrc(block) == DataCrc(block, size)) {
            return true;
        }
    }
    return false;
}

int SeekStart(int fd) {
    if (platform::mtd_seek(fd, 0, SEEK_SET) != 0) {
        UPDATE_LOG("Failed to opt file postion\n");
        return -1;
    }
    return 0;
}

// Reads from offset 0 until `len` bytes or the end of the device: the count; -1 on a
// read error, -2 when positioning failed (already reported).
ssize_t ReadFromStart(int fd, unsigned char* buf, size_t len) {
    if (SeekStart(fd) != 0) {
        return -2;
    }
    size_t done = 0;
    while (done < len) {
        ssize_t n = platform::mtd_read(fd, buf + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// One copy: its device, its message prefix ("Env" or "BakEnv") and its block.
struct EnvCopy {
    const char* label;
    UniqueMtdFd fd;
    Buffer block;
    size_t got = 0;
};

int ReadCopy(EnvCopy* copy, uint32_t size) {
    const ssize_t n = ReadFromStart(copy->fd.get(), copy->block.get(), kBufferSize);
    if (n == -2) {
        return -1;
    }
    if (n < 0) {
        UPDATE_LOG("%s Failed to read flash\n", copy->label);
        return -1;
    }
    if (static_cast<size_t>(n) < size) {
        // The erase of a whole block would fail on it too, but only after the other copy
        // had been rewritten.
        UPDATE_LOG("%s Failed to read flash: the device holds 0x%zx of 0x%x bytes\n", copy->label,
                   static_cast<size_t>(n), size);
        return -1;
    }
    copy->got = static_cast<size_t>(n);
    return 0;
}

// A copy that carries no right CRC for either size (a rewrite cut short, say) takes its
// data from the other copy, instead of having a CRC computed over whatever it holds.
void RepairFromOther(EnvCopy* copy, const EnvCopy& other, uint32_t size) {
    if (!CarriesValidCrc(copy->block.get(), copy->got) &&
        CarriesValidCrc(other.block.get(), other.got)) {
        UPDATE_LOG("%s CRC is wrong, its data taken from the %s copy\n", copy->label, other.label);
        std::memcpy(copy->block.get() + 4, other.block.get() + 4, size - 4);
    }
}

int EraseCopy(const EnvCopy& copy, erase_info_user* erase, uint32_t size) {
    erase->start = 0;
    erase->length = size;
    const int lRet = platform::mtd_erase(copy.fd.get(), erase);
    if (lRet != 0) {
        UPDATE_LOG("%s Failed to erase flash stFhEraseInfo (0x%x, 0x%x), lRet=%d\n", copy.label,
                   erase->start, erase->length, lRet);
        return -1;
    }
    return 0;
}

int WriteCopy(const EnvCopy& copy, uint32_t size, const char* failure) {
    if (SeekStart(copy.fd.get()) != 0) {
        return -1;
    }
    if (platform::mtd_write(copy.fd.get(), copy.block.get(), size) != static_cast<ssize_t>(size)) {
        UPDATE_LOG("%s", failure);
        return -1;
    }
    return 0;
}

// Reads the rewritten main copy back: the backup is only touched once it is right.
int VerifyCopy(EnvCopy* copy, uint32_t size) {
    std::memset(copy->block.get(), 0, kBufferSize);
    const ssize_t n = ReadFromStart(copy->fd.get(), copy->block.get(), size);
    if (n == -2) {
        return -1;
    }
    if (n != static_cast<ssize_t>(size) ||
        StoredCrc(copy->block.get()) != DataCrc(copy->block.get(), size)) {
        UPDATE_LOG("%s Failed to verify flash after the rewrite\n", copy->label);
        return -1;
    }
    return 0;
}

}  // namespace

int update_nvram_UpdateEnvCrc() {
    const uint32_t size = update_nvram_EnvBlockSize(ImagePubVersion);

    EnvCopy main{"Env", UniqueMtdFd(), Allocate()};
    if (!main.block) {
        UPDATE_LOG("malloc environment failed.\n");
        return -1;
    }
    EnvCopy backup{"BakEnv", UniqueMtdFd(), Allocate()};
    if (!backup.block) {
        UPDATE_LOG("malloc environment_bak failed.\n");
        return -1;
    }
    std::unique_ptr<erase_info_user> erase(new (std::nothrow) erase_info_user{});
    if (!erase) {
        UPDATE_LOG("malloc FLASH_ERASE_INFO_S failed.\n");
        return -1;
    }
    main.fd.reset(platform::mtd_open(kMainPath, O_RDWR | O_SYNC));
    if (!main.fd.valid()) {
        const char* error = std::strerror(errno);
        UPDATE_LOG("Failed to open %s\n", kMainPath);
        UPDATE_SetCause("the boot environment copy %s cannot be opened: %s", kMainPath, error);
        return -1;
    }
    backup.fd.reset(platform::mtd_open(kBackupPath, O_RDWR | O_SYNC));
    if (!backup.fd.valid()) {
        const char* error = std::strerror(errno);
        UPDATE_LOG("Failed to open %s\n", kBackupPath);
        UPDATE_SetCause("the boot environment copy %s cannot be opened: %s", kBackupPath, error);
        return -1;
    }
    if (ReadCopy(&main, size) != 0 || ReadCopy(&backup, size) != 0) {
        return -1;
    }
    RepairFromOther(&main, backup, size);
    RepairFromOther(&backup, main, size);
    StoreCrc(main.block.get(), size);
    StoreCrc(backup.block.get(), size);

    if (EraseCopy(main, erase.get(), size) != 0 ||
        WriteCopy(main, size, "Env Failed to write flash\n") != 0 || VerifyCopy(&main, size) != 0) {
        return -1;
    }
    if (EraseCopy(backup, erase.get(), size) != 0 ||
        WriteCopy(backup, size, "Failed to wirte bakenv") != 0) {
        return -1;
    }
    return 0;
}
