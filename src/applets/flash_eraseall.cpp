#include "applets/flash_eraseall.h"

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "applets/applet_checks.h"

namespace {

// The kernel's own "not supported", which MTD drivers answer beside EOPNOTSUPP.
constexpr int ENOTSUPP_KERNEL = 524;

// `start` is 64 bits wide so that start * 100 cannot wrap: 0x20000 of 0x100000 gives 13107200 /
// 1048576 = 12%.
void ShowProgress(uint32_t erasesize, uint64_t start, uint32_t total) {
    unsigned percent = total == 0 ? 100u : static_cast<unsigned>(start * 100 / total);
    std::printf("\rErasing %u Kibyte @ %x - %2u%% complete.", erasesize / 1024,
                static_cast<uint32_t>(start), percent);
    std::fflush(nullptr);
}

constexpr const char* kUsage = "Usage: %s device\n";

}  // namespace

int FLASH_ERASEALL_Main(int argc, char** argv) {
    if (APPLET_AsksHelp(argc, argv)) {
        std::printf(kUsage, argv[0]);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, kUsage, argv[0]);
        std::exit(1);
    }
    const char* path = argv[1];
    UniqueMtdFd dev = APPLET_OpenDeviceOrDie(path, O_RDWR);
    if (!platform::is_char_device(path)) {
        APPLET_Die("%s: not a char device\n", path);
    }
    mtd_info_user info{};
    APPLET_IoctlOrDie(dev, MEMGETINFO, &info);
    if (info.erasesize == 0) {
        // A block of no size would never advance.
        APPLET_Die("%s: erase size 0\n", path);
    }
    const bool nand = info.type == MTD_NANDFLASH;
    bool checkBad = true;

    erase_info_user erase{};
    erase.length = info.erasesize;
    uint64_t start = 0;  // 64 bits: the step past the last block must not wrap
    for (; start < info.size; start += info.erasesize) {
        if (checkBad) {
            loff_t offset = start;
            int bad = platform::mtd_get_bad_block(dev.get(), &offset);
            if (bad > 0) {
                std::printf("update: \nSkipping bad block at 0x%08x\n",
                            static_cast<uint32_t>(start));
                std::fflush(stdout);
                continue;
            }
            if (bad < 0) {
                if (errno != EOPNOTSUPP && errno != ENOTSUPP_KERNEL) {
                    APPLET_Die("MEMGETBADBLOCK error (error %s)\n", std::strerror(errno));
                }
                checkBad = false;
                if (nand) {
                    // Erasing NAND blind would wipe the factory bad-block marks.
                    APPLET_Die("bad block check not available\n");
                }
            }
        }
        ShowProgress(info.erasesize, start, info.size);
        erase.start = static_cast<uint32_t>(start);
        APPLET_IoctlOrDie(dev, MEMERASE, &erase);
    }
    ShowProgress(info.erasesize, start, info.size);
    std::putchar('\n');
    std::fflush(nullptr);
    return 0;
}
