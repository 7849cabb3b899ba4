// pkginfo: shows what an update package holds, where it goes on a board, and whether its
// checksum and its signature are right.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "tools/board_roles.h"
#include "tools/image_requests.h"
#include "tools/package_inspect.h"
#include "tools/signature_inspect.h"

namespace {

// Printed to stdout for --help, but to stderr for a wrong option or a wrong number of files, so
// that the report stream stays free of it.
const char* const kUsage = R"USAGE(Usage: pkginfo [--board-key N] [--verify-key PUBLIC.pem] FILE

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
Then the signature: "signature: none|ed25519|damaged" and, for a signed package,
  signature-key: (the signer's fingerprint, 16 hexadecimal digits) and
  signature-covered: (the signed bytes from the start of the file).
With --verify-key, the signature is checked against the Ed25519 public key PUBLIC.pem
(a private key file serves too): verify-key: (its fingerprint) and
  signature-verify: good|bad|other-key|unsigned.
Damage (a cut header, a bad SubImageCount, an image beyond the end of the file, a
damaged signature trailer, ...) is described on stderr.

Exit status: 0 when the announced and computed checksums match (and, with --verify-key,
the signature holds), 1 when the checksums differ, 2 when the file cannot be read as a
(whole) package, its signature trailer is damaged, or the options or the board key are
wrong; with --verify-key: 3 when the package is unsigned, 4 when its signature does not
verify against the key (another signer, or bytes changed after signing), 5 when the key
file cannot be used.
)USAGE";

// Starting at 256 keeps these values apart from the characters getopt_long returns, such as 'h',
// '?' and ':'.
enum { OPT_BOARD_KEY = 256, OPT_VERIFY_KEY };

// The options, in the order the usage text lists them; a new option is one more row.
const option kOptions[] = {
    {"board-key", required_argument, nullptr, OPT_BOARD_KEY},
    {"verify-key", required_argument, nullptr, OPT_VERIFY_KEY},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// Parses the options, selects the board, then inspects the file twice by path: first its structure
// and checksum, then its signature. The two results are merged into one exit status at the end.
int main(int argc, char** argv) {
    uint32_t key = BOARD_LAYOUT_KEY_VALUE;
    const char* verifyKey = nullptr;
    // Silences getopt's own messages, as the loop prints its own. The leading ':' in the option
    // string makes a missing argument return ':' instead of '?', and both end in the bad option
    // branch.
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        if (opt == 'h') {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (opt == OPT_VERIFY_KEY) {
            verifyKey = optarg;
            continue;
        }
        // The order of the test matters: optarg is parsed only for --board-key, as an unknown
        // option may leave it null.
        if (opt != OPT_BOARD_KEY || !ParseU32(optarg, &key)) {
            std::fprintf(stderr, "pkginfo: bad option %s\n", argv[optind - 1]);
            std::fputs(kUsage, stderr);
            return INSPECT_DAMAGED;
        }
    }
    // Exactly one word must remain after the options, the package file; none or two are refused.
    if (optind != argc - 1) {
        std::fputs(kUsage, stderr);
        return INSPECT_DAMAGED;
    }
    // InspectPackage expects the board to be selected already, so this has to come first.
    if (!SelectBoard(key)) {
        std::fprintf(stderr, "pkginfo: board key %u has no layout in this build's tables\n", key);
        return INSPECT_DAMAGED;
    }
    const char* path = argv[optind];
    const int status = InspectPackage(path, key, stdout, stderr);
    // A package damaged in its structure ends here, without a signature report.
    if (status == INSPECT_DAMAGED) {
        return status;
    }
    const int signature = InspectSignature(path, verifyKey, stdout, stderr);
    // Damage wins, then a checksum mismatch, then the signature's own status. With differing
    // checksums and a signature status of 4 the exit status is 1; the 4 is returned only when the
    // checksums match.
    if (signature == INSPECT_DAMAGED || status != INSPECT_MATCH) {
        return signature == INSPECT_DAMAGED ? INSPECT_DAMAGED : status;
    }
    return signature;
}
