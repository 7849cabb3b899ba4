#include "applets/flashcp.h"

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "applets/applet_checks.h"
#include "support/malloc_holder.h"

namespace {

using Buffer = UniqueMalloc<unsigned char>;

// A FileLength of 0 stands for the file's whole size until FLASHCP_Main fills it in. The two names
// point into argv and are not owned.
struct FlashcpArgs {
    unsigned long FileOffset = 0;
    unsigned long FileLength = 0;
    unsigned long FlashOffset = 0;
    const char* File = nullptr;
    const char* Device = nullptr;
};

constexpr const char* kUsage = "Usage: %s [-v] -g file_offset -l file_length -o flash_offset\n";

[[noreturn]] void Usage(const char* name) {
    std::fprintf(stderr, kUsage, name);
    std::exit(1);
}

// Decimal, 0x hexadecimal or leading-zero octal; anything else (a sign, trailing
// characters, nothing) is refused rather than read as 0 and a whole-file copy.
bool ParseNumber(const char* text, unsigned long* value) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+' || *text == ' ') {
        return false;
    }
    char* end = nullptr;
    // strtoul reports overflow only through errno, so an old value must be cleared first. Base 0
    // reads "0x20000" as 131072 and "010" as 8; "12k" stops at the k and is refused.
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    *value = v;
    return true;
}

FlashcpArgs ParseOptions(int argc, char** argv) {
    FlashcpArgs args;
    // getopt keeps its position in this global, so it is reset to scan from the first argument.
    optind = 1;
    int opt = 0;
    while ((opt = getopt(argc, argv, ":hg:l:o:")) != -1) {
        unsigned long* target = nullptr;
        switch (opt) {
            case 'g':
                target = &args.FileOffset;
                break;
            case 'l':
                target = &args.FileLength;
                break;
            case 'o':
                target = &args.FlashOffset;
                break;
            // -h, an unknown option and, because of the leading colon, an option without its value
            // all end here, so `target` is set whenever the switch is left.
            default:
                Usage(argv[0]);
        }
        if (!ParseNumber(optarg, target)) {
            Usage(argv[0]);
        }
    }
    // Exactly the file and the device: anything else would copy the wrong thing.
    if (argc - optind != 2) {
        Usage(argv[0]);
    }
    args.File = argv[optind];
    args.Device = argv[optind + 1];
    return args;
}

// The region must lie inside the file and the device before the first block is
// erased: a run that stops half-way leaves the target partition empty.
void CheckRegion(const FlashcpArgs& args, unsigned long fileSize, bool regularFile,
                 const mtd_info_user& info) {
    // Subtracting after the offset test avoids a sum that could wrap: with a file of 1000 bytes
    // and offset 600, a length of 500 exceeds the 400 left. A source that is not a regular file
    // has no dependable size, so a shortage there shows only during the copy.
    if (regularFile &&
        (args.FileOffset > fileSize || args.FileLength > fileSize - args.FileOffset)) {
        APPLET_Die("short read\n");
    }
    if (args.FlashOffset > info.size || args.FileLength > info.size - args.FlashOffset) {
        APPLET_Die("%s: region of %lu bytes at 0x%lx runs past the end of the device (%u bytes)\n",
                   args.Device, args.FileLength, args.FlashOffset, info.size);
    }
}

void EraseRegion(const UniqueMtdFd& dev, const FlashcpArgs& args, const mtd_info_user& info) {
    // Rounded up, so that a partly filled last block is erased too: 0x30000 bytes in blocks of
    // 0x20000 need 2.
    unsigned long blocks = (args.FileLength + info.erasesize - 1) / info.erasesize;
    erase_info_user erase{};
    erase.start = static_cast<uint32_t>(args.FlashOffset);
    erase.length = info.erasesize;
    for (unsigned long block = 1; block <= blocks; ++block) {
        APPLET_ShowProgress("Erasing block", block, blocks);
        errno = 0;
        // Called directly rather than through APPLET_IoctlOrDie so that the message can name the
        // address and the device.
        if (platform::mtd_erase(dev.get(), &erase) < 0) {
            APPLET_Die("erase error at 0x%llx on %s (error %s)\n",
                       static_cast<unsigned long long>(erase.start), args.Device,
                       std::strerror(errno));
        }
        erase.start += info.erasesize;
    }
    APPLET_EndProgress();
}

// Pass 1 writes the region, pass 2 reads it back and compares.
void CopyPass(bool verify, const UniqueFd& file, const UniqueMtdFd& dev, const FlashcpArgs& args,
              unsigned char* src, unsigned char* back) {
    // Both positions are set on each pass, since the write pass leaves them at the end of the
    // region.
    APPLET_SeekOrDie(file, static_cast<off_t>(args.FileOffset), SEEK_SET);
    APPLET_SeekOrDie(dev, static_cast<off_t>(args.FlashOffset), SEEK_SET);
    const char* label = verify ? "Verifying kb" : "Writing kb";
    unsigned long done = 0;
    size_t chunk = APPLET_CHUNK_SIZE;
    while (args.FileLength - done != 0) {
        unsigned long remaining = args.FileLength - done;
        // Only the last chunk shrinks: 20000 bytes go as 8192, 8192 and 3616.
        if (remaining < chunk) {
            chunk = remaining;
        }
        APPLET_ShowProgress(label, done / 1024, args.FileLength / 1024);
        APPLET_ReadExactOrDie(file, src, chunk);
        if (!verify) {
            // A short write need not set errno, so clearing it keeps an older error out of the
            // message.
            errno = 0;
            ssize_t written = APPLET_WriteFull(dev, src, chunk);
            // The signed comparison catches both -1 and a short count.
            if (written < static_cast<ssize_t>(chunk)) {
                APPLET_Die("write error at 0x%lx on %s, write returned %d (error %s)\n", done,
                           args.Device, static_cast<int>(written), std::strerror(errno));
            }
        } else {
            APPLET_ReadExactOrDie(dev, back, chunk);
            if (std::memcmp(src, back, chunk) != 0) {
                APPLET_Die("verification mismatch at 0x%lx\n", done);
            }
        }
        done += chunk;
    }
    APPLET_EndProgress();
}

}  // namespace

int FLASHCP_Main(int argc, char** argv) {
    if (APPLET_AsksHelp(argc, argv)) {
        std::printf(kUsage, argv[0]);
        return 0;
    }
    Buffer src(static_cast<unsigned char*>(APPLET_AllocOrDie(APPLET_CHUNK_SIZE)));
    Buffer back(static_cast<unsigned char*>(APPLET_AllocOrDie(APPLET_CHUNK_SIZE)));
    FlashcpArgs args = ParseOptions(argc, argv);

    UniqueFd file = APPLET_OpenOrDie(args.File, O_RDONLY);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        APPLET_Die("can't open '%s' (error %s)\n", args.File, std::strerror(errno));
    }
    UniqueMtdFd dev = APPLET_OpenDeviceOrDie(args.Device, O_RDWR | O_SYNC);
    mtd_info_user info{};
    if (platform::mtd_get_info(dev.get(), &info) < 0 || info.erasesize == 0) {
        APPLET_Die("%s is not a MTD flash device\n", args.Device);
    }
    unsigned long fileSize = static_cast<unsigned long>(st.st_size);
    if (args.FileLength == 0) {
        args.FileLength = fileSize;
    }
    CheckRegion(args, fileSize, S_ISREG(st.st_mode), info);

    EraseRegion(dev, args, info);
    CopyPass(false, file, dev, args, src.get(), back.get());
    CopyPass(true, file, dev, args, src.get(), back.get());
    return 0;
}
