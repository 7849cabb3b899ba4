// pkginfo: shows what an update package holds and whether its checksum and its signature
// are right.
#include <cstdio>
#include <cstring>

#include "package/tools/package_inspect.h"
#include "package/tools/signature_inspect.h"

namespace {

// The raw string needs its own delimiter: the text holds a closing parenthesis followed by a
// quote, after "(none)", which would end a plain raw string there.
const char* const kUsage = R"USAGE(Usage: pkginfo [--verify-key PUBLIC.pem] FILE

Prints the head fields, the compatibility list and the sub-image table of the update
package FILE, one "key: value" line each, and the checksum the head announces against the
CRC-32/MPEG-2 computed over the payload (offset 4096 to the end):
  file:, size:, inner:, field1:, pub:, crc-text: (the head's text, or "(none)"),
  crc-announced: 0x........, crc-computed: 0x........, crc: match|mismatch,
  boards: N and one "board: NAME" line each, count: N,
  and one "image POS: length=L offset=O flash=0xF name=NAME" line per table entry;
  then the signature: "signature: none|ed25519|damaged" and, for a signed package,
  signature-key: (the signer's fingerprint, 16 hexadecimal digits) and
  signature-covered: (the signed bytes from the start of the file).
With --verify-key, the signature is checked against the Ed25519 public key PUBLIC.pem
(a private key file serves too): verify-key: (its fingerprint) and
  signature-verify: good|bad|other-key|unsigned.
Damage (a cut header, a bad SubImageCount, an image beyond the end of the file, a
damaged signature trailer, ...) is described on stderr.

Exit status: 0 when the announced and computed checksums match (and, with --verify-key,
the signature holds), 1 when the checksums differ, 2 when the file cannot be read as a
(whole) package or its signature trailer is damaged; with --verify-key: 3 when the
package is unsigned, 4 when its signature does not verify against the key (another
signer, or bytes changed after signing), 5 when the key file cannot be used.
)USAGE";

}  // namespace

// The package is inspected first and its signature second, both printing to stdout; the exit
// status is then chosen from the two results.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char* key = nullptr;
    // The option is taken only in front of FILE, so in both accepted forms the last argument is
    // the package.
    if (argc == 4 && std::strcmp(argv[1], "--verify-key") == 0) {
        key = argv[2];
    } else if (argc != 2) {
        std::fputs(kUsage, stderr);
        // A wrong command line shares its status with a damaged package.
        return INSPECT_DAMAGED;
    }
    const char* path = argv[argc - 1];
    const int status = InspectPackage(path, stdout, stderr);
    // A package that cannot be read ends here, so no signature lines follow.
    if (status == INSPECT_DAMAGED) {
        return status;
    }
    const int signature = InspectSignature(path, key, stdout, stderr);
    // A damaged signature trailer outranks a checksum mismatch, and a mismatch outranks the other
    // signature results. With a wrong checksum and a signature by another key, the signature lines
    // are still printed but the status is the mismatch, 1.
    if (signature == INSPECT_DAMAGED || status != INSPECT_MATCH) {
        return signature == INSPECT_DAMAGED ? INSPECT_DAMAGED : status;
    }
    return signature;
}
