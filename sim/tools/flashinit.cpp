// Creates a simulated MTD device, or resets an existing one to erased flash with zero
// counters.
#include <cstdio>
#include <cstring>
#include <string>

#include "flash_device.h"
#include "sim_call.h"

namespace {

// Printed in full only for --help; a usage error just points to it. The text is separate from the
// option chain in main, so an option added or changed there has to be changed here too.
const char kHelp[] =
    "usage: flashinit PATH --type nand|nor --size BYTES --erasesize BYTES --writesize BYTES\n"
    "                 [--window-of CHIP --offset BYTES]\n"
    "                 [--bad-block BLOCK]... [--fault SPEC]...\n"
    "\n"
    "Creates the flash device PATH (image PATH, geometry PATH.geom, page map PATH.pages,\n"
    "counters PATH.stat), all of it erased (0xFF). An existing device is reset.\n"
    "Numbers are decimal, 0x hexadecimal or 0 octal. BLOCK is an erase-block number.\n"
    "\n"
    "  --type nand|nor     NAND: page-aligned writes, each page once per erase.\n"
    "                      NOR: any writes that only clear bits.\n"
    "  --size BYTES        whole erase blocks, below 4 GiB\n"
    "  --erasesize BYTES   erase block size\n"
    "  --writesize BYTES   page size (a power of two; 1 for NOR)\n"
    "  --window-of CHIP    a partition: its bytes are the chip's (the device CHIP beside\n"
    "                      PATH, e.g. mtd0) from --offset on, as the kernel shows them;\n"
    "                      its counters and faults are its own (its window is erased)\n"
    "  --offset BYTES      where the window starts in the chip (on an erase block)\n"
    "  --bad-block BLOCK   the block is bad: MEMGETBADBLOCK 1, erase and write EIO\n"
    "  --fault SPEC        arms a fault; counts start now:\n"
    "      erase-fail-block=BLOCK     erasing BLOCK fails with EIO\n"
    "      write-fail-block=BLOCK     writing into BLOCK fails with EIO\n"
    "      write-fail-after=BYTES     after BYTES bytes programmed, writes fail with EIO\n"
    "                                 (the write that crosses the limit programs the\n"
    "                                 bytes up to it)\n"
    "      write-fail-once-after=BYTES  the same for the one write that crosses\n"
    "                                 the limit; later writes go through\n"
    "      powercut-after-erases=N    the process is killed (SIGKILL) once its Nth\n"
    "                                 erase request on the device is done\n"
    "      powercut-after-writes=N    the same after the Nth write call\n"
    "      badblock-unsupported       MEMGETBADBLOCK answers EOPNOTSUPP\n"
    "      read-flip-at=OFFSET        reads return the byte at OFFSET inverted\n"
    "      write-flip-at=OFFSET       every write of the byte at OFFSET stores it\n"
    "                                 inverted and reports success\n"
    "      write-flip-once-at=OFFSET  the same for the first write of that byte only\n"
    "\n"
    "See also: flashdump, flashstat, flashload, flashfault.\n";

// Ends with status 2, while a device that cannot be created gives 1. It does not return, so its
// callers need no path for going on after an error. Each call to it comes before Device::create,
// so a bad command line leaves an existing device as it was.
[[noreturn]] void BadUsage(const char* why) {
    std::fprintf(stderr, "flashinit: %s\n(flashinit --help shows the usage)\n", why);
    std::exit(2);
}

// Reads the number after the option at *i and moves *i onto it; the loop in main then steps past
// it. For --size 0x20000 with --size at index 4, it reads argv[5], leaves *i at 5 and returns
// 131072.
uint64_t NumberValue(int argc, char** argv, int* i) {
    uint64_t value = 0;
    // The bound is tested first, so an option that ends the command line is reported and nothing
    // past the last argument is parsed.
    if (*i + 1 >= argc || !simtool::parse_number(argv[*i + 1], &value)) {
        // The index has not moved yet, so the message names the option and not its value.
        BadUsage((std::string(argv[*i]) + " needs a number").c_str());
    }
    ++*i;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    // A pass of its own, ahead of the checks below, so --help works without a device path and at
    // any position.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    // A leading dash means the path was left out: in "flashinit --type nand" the option would
    // otherwise become the device's name.
    if (argc < 2 || argv[1][0] == '-') {
        BadUsage("the device path comes first");
    }
    flashmodel::Geometry geometry;
    // Records that --type was given, so the check after the loop need not rely on the value
    // geometry.type starts with.
    bool have_type = false;
    std::string why;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        // The value is checked before the index moves. With "--type foo" no branch matches, and
        // the last one reports --type as unknown or incomplete.
        if (option == "--type" && i + 1 < argc &&
            (std::strcmp(argv[i + 1], "nand") == 0 || std::strcmp(argv[i + 1], "nor") == 0)) {
            geometry.type = std::strcmp(argv[++i], "nor") == 0 ? flashmodel::FlashType::Nor
                                                               : flashmodel::FlashType::Nand;
            have_type = true;
        } else if (option == "--size") {
            // Given twice, the later number replaces the earlier one; --bad-block instead adds an
            // entry each time.
            geometry.size = NumberValue(argc, argv, &i);
        } else if (option == "--erasesize") {
            geometry.erasesize = static_cast<uint32_t>(NumberValue(argc, argv, &i));
        } else if (option == "--writesize") {
            geometry.writesize = static_cast<uint32_t>(NumberValue(argc, argv, &i));
        } else if (option == "--window-of" && i + 1 < argc) {
            geometry.chip = argv[++i];
        } else if (option == "--offset") {
            geometry.offset = NumberValue(argc, argv, &i);
        } else if (option == "--bad-block") {
            geometry.bad_blocks.push_back(static_cast<uint32_t>(NumberValue(argc, argv, &i)));
        } else if (option == "--fault" && i + 1 < argc) {
            // Every --fault is parsed into the same faults object, and a refused SPEC ends the
            // program with the reason left in why.
            if (!flashmodel::parse_fault(argv[++i], &geometry.faults, &why)) {
                BadUsage(why.c_str());
            }
        } else {
            BadUsage(("unknown or incomplete option " + option).c_str());
        }
    }
    // Zero stands for not given, so "--size 0" gets the same message as no --size at all. The
    // window options and the offset are not demanded here.
    if (!have_type || geometry.size == 0 || geometry.erasesize == 0 || geometry.writesize == 0) {
        BadUsage("--type, --size, --erasesize and --writesize are required");
    }
    // Reached only once the whole command line has been accepted; the reason for a failure comes
    // back as text in why, not through errno.
    if (flashmodel::Device::create(argv[1], geometry, &why) != 0) {
        std::fprintf(stderr, "flashinit: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
