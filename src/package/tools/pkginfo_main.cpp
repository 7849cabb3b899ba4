// pkginfo: shows what an update package holds and whether its checksum is right.
#include <cstdio>
#include <cstring>

#include "package/tools/package_inspect.h"

namespace {

const char* const kUsage = R"USAGE(Usage: pkginfo FILE

Prints the head fields, the compatibility list and the sub-image table of the update
package FILE, one "key: value" line each, and the checksum the head announces against the
CRC-32/MPEG-2 computed over the payload (offset 4096 to the end):
  file:, size:, inner:, field1:, pub:, crc-text: (the head's text, or "(none)"),
  crc-announced: 0x........, crc-computed: 0x........, crc: match|mismatch,
  boards: N and one "board: NAME" line each, count: N,
  and one "image POS: length=L offset=O flash=0xF name=NAME" line per table entry.
Damage (a cut header, a bad SubImageCount, an image beyond the end of the file, ...)
is described on stderr.

Exit status: 0 when the announced and computed checksums match, 1 when they differ,
2 when the file cannot be read as a (whole) package.
)USAGE";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return INSPECT_DAMAGED;
    }
    return InspectPackage(argv[1], stdout, stderr);
}
