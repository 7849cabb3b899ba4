/*
 * Keeps the --help text of mkpackage as one constant, apart from the code that parses and builds.
 * main hands it to fputs when option parsing answers Help, and then exits with 0. Nothing is
 * computed here, so the numbers in the text must be kept in step by hand with the constants the
 * package writer checks against. The 255 characters of --head, for example, are PACKAGE_HEAD_SIZE
 * - 1, and the 1791 of --compat are PACKAGE_COMPATLIST_SIZE - 1. The exit statuses and the words
 * about earlier output files likewise describe what main and WritePackage do.
 */
#include "tools/mkpackage_usage.h"

// The header has to be included above: a const pointer at namespace scope would otherwise have
// internal linkage, and main could not link to it. The raw literal ends only at the closing
// parenthesis followed by USAGE and a quote, so quotes, parentheses and '$' in the text need no
// escapes, and each line break and leading space is printed as typed. The text starts on the line
// of the opening delimiter, as a break there would print a blank first line. It ends with a line
// break because fputs adds none.
const char* const MKPACKAGE_USAGE =
    R"USAGE(Usage: mkpackage -o OUT [options]

Builds an update package (Program.bin) from image files. The output is the same byte
for byte for the same inputs: images are laid out from offset 4096 in position order,
with no gaps, and the head announces the CRC-32/MPEG-2 of that payload.

Options:
  -o, --output FILE          package to write (written beside as FILE.tmp, then renamed)
  --inner TEXT               inner version, head field 0 (at most 128 characters)
  --pub TEXT                 public version, head field 2 (at most 128 characters)
  --field1 TEXT              head field 1 (at most 32 characters; default empty)
  --board TYPE               a compatible board type; repeat for more (at most 64)
  --image ROLE=FILE[,flash=OFFSET][,name=NAME]
  --image POS=FILE[,flash=OFFSET][,name=NAME]
                             an image by its role on the board (below) or at table
                             position POS (0 to 13); the same package either way. The
                             entry's name defaults to the file's base name (at most 127
                             characters), its flash offset to 0; OFFSET may be hex (0x)
  --board-key N              the board whose layout places roles and checks the images
                             (default 7, the tool's own; the tool's tables, 0 to 11)
  --strict                   refuse, instead of warning, a package that lacks an image
                             an update of the board writes (see "Board checks")
  --manifest FILE            read settings from FILE (format below); options and
                             manifest lines apply in the order given
  --sign-key FILE            sign the package with the Ed25519 private key in FILE
                             (PEM, unencrypted, as 'openssl genpkey -algorithm
                             ed25519' writes it): a 128-byte trailer after the last
                             image; head, table and checksum stay as unsigned
Options that make packages for tests of bad input:
  --announce-crc TEXT        announce TEXT (at most 32 characters) as the checksum
  --signed-crc               announce the computed checksum as a signed 32-bit number
  --no-crc                   a head of three fields, without the checksum field
  --head TEXT                the whole head text instead of inner$field1$pub$crc
                             (at most 255 characters; no checksum is added)
  --compat TEXT              the whole compatibility list text instead of the --board
                             names joined by '$' (at most 1791 characters; may be empty)
  --count N                  SubImageCount to write instead of the highest position + 1
                             (any 32-bit value; table entries are written for the
                             positions up to the highest image given)
  --allow-oversize           let an image be larger than its partition
  -h, --help                 this text

Table entries are written for positions 0 up to the highest position given; positions
without an image stay all zero (absent). --inner and --pub (or --head), at least one
--board (or --compat) and at least one --image (or --count) are required.

Roles (the update command's words where it has one; on board key 7 the position):
  u-boot 0, config 2, uImage 3, program 4, activex 5, logo 7 (the neutral boot logo),
  tool 8 (the package's update tool), custom 10 (the customisation archive),
  slaveuboot 11, slavekernel 12, slaveprogram 13. Another board key places them by
  its own layout, and lacks the roles it has no partition for.

Board checks: an image larger than the partition it goes to is refused, naming both
sizes. A package that lacks an image whose partition an "all" update writes, or the
slave image that an update of a carried kernel, program or boot loader writes as well,
gets a warning on stderr (with --strict: refused).

Manifest: one setting per line, '#' starts a comment line, blank lines are skipped:
  inner TEXT | pub TEXT | field1 TEXT | board TYPE | count N | announce-crc TEXT
  signed-crc | no-crc | head TEXT | compat TEXT | board-key N | strict | allow-oversize
  image ROLE FILE [flash=OFFSET] [name=NAME] | image POS FILE [flash=OFFSET] [name=NAME]
A relative FILE is taken from the manifest's directory.

Exit status: 0 when the package was written (warnings or not), 1 on any error (said
on stderr); after an error no output file is left and an earlier one stays as it was.
)USAGE";
