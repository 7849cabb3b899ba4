// pkginfo: shows what an update package holds and whether its checksum is right.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "tools/board_roles.h"
#include "tools/image_requests.h"
#include "tools/package_inspect.h"

namespace {

const char* const kUsage = R"USAGE(Usage: pkginfo [--board-key N] FILE

Prints the head fields, the compatibility list and the sub-image table of the update
package FILE, one "key: value" line each, and the checksum the head announces against the
CRC-32/MPEG-2 computed over the payload (offset 4096 to the end):
  file:, size:, inner:, field1:, pub:, crc-text: (the head's text, or "(none)"),
  crc-announced: 0x........, crc-computed: 0x........, crc: match|mismatch,
  boards: N and one "board: NAME" line each, count: N,
  and one "image POS: length=L offset=O flash=0xF name=NAME" line per table entry.
Then what the package is on board N (default 7, the tool's own; the tool's layouts):
  board-key: N (flash, UpdateMask), one "position POS: ROLE (WORD) -> DEVICE (PARTITION):
  LENGTH of SIZE bytes" line per present image ("TOO LARGE" when it does not fit), and
  all-writes: the images an "all" update writes, "(missing)" after those the package lacks.
Damage (a cut header, a bad SubImageCount, an image beyond the end of the file, ...)
is described on stderr.

Exit status: 0 when the announced and computed checksums match, 1 when they differ,
2 when the file cannot be read as a (whole) package or the options are wrong.
)USAGE";

enum { OPT_BOARD_KEY = 256 };

// The options, in the order the usage text lists them; a new option is one more row.
const option kOptions[] = {
    {"board-key", required_argument, nullptr, OPT_BOARD_KEY},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
    uint32_t key = BOARD_LAYOUT_KEY_VALUE;
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        if (opt == 'h') {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (opt != OPT_BOARD_KEY || !ParseU32(optarg, &key)) {
            std::fprintf(stderr, "pkginfo: bad option %s\n", argv[optind - 1]);
            std::fputs(kUsage, stderr);
            return INSPECT_DAMAGED;
        }
    }
    if (optind != argc - 1) {
        std::fputs(kUsage, stderr);
        return INSPECT_DAMAGED;
    }
    if (!SelectBoard(key)) {
        std::fprintf(stderr, "pkginfo: board key %u has no layout in this build's tables\n", key);
        return INSPECT_DAMAGED;
    }
    return InspectPackage(argv[optind], key, stdout, stderr);
}
