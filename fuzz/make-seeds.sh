#!/bin/bash
# Writes the seed inputs of every harness into OUT/NAME/ (one file per seed), made from
# the tool's own package builder and the recorder's skeleton files, never committed as
# binary blobs. Usage: fuzz/make-seeds.sh OUT [SIM_BUILD]
set -euo pipefail
out=$1
build=${2:-build/sim}
src=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)

seed() { # NAME SEEDNAME: the seed's bytes from standard input
    mkdir -p "$out/$1"
    cat >"$out/$1/$2"
}

# Command lines: one word a line.
printf '%s\n' -tftp 127.0.0.1 all | seed command_line tftp
printf '%s\n' -ftp 10.0.0.2 -u user -p secret uImage -f | seed command_line ftp
printf '%s\n' -local /mnt/usb/ program -w -web | seed command_line local
printf '%s\n' -mycloud http://127.0.0.1/Program.bin slaveprogram -r | seed command_line cloud
printf '%s\n' -fix 1 | seed command_line fix
printf '%s\n' -path /pkg/ activex config -loop | seed command_line path

# mkpackage: words a line, then a NUL and a manifest (its images a and b are the harness's).
{ printf '%s\n' --board-key 5 --image slavekernel=a --image 4=b,flash=0x20; printf '\0'; printf 'inner I\npub P\nboard B\n'; } |
    seed mkpackage_options roles
{ printf '%s\n' --strict --no-crc; printf '\0'; printf 'inner I\npub P\nboard B\nboard-key 10\nimage uImage a name=k\nimage 13 b\n'; } |
    seed mkpackage_options manifest
# shellcheck disable=SC2016 # the '$' are the head's field separators
{ printf '%s\n' --count 14 --image 0x0d=a; printf '\0'; printf '# c\nhead IN$$PUB\ncompat X$Y\n'; } |
    seed mkpackage_options raw_head

# Version texts: image, board and a third, one a line.
printf '%s\n' B1022P16L03C00107 B1022P15L03C00107 B1022P15L04C00107 | seed version newer
printf '%s\n' B1022P15L03 B1022P15L03C00107 B1022P15 | seed version old_style
printf '%s\n' B1022P15L03C00107T B1022 E1022C00101 | seed version test_mark
printf '%s\n' A4170P01C00200 A4170P01C00201 A4170L02C00200 | seed version new_style

# Packages from the tool's own builder, small images.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 3000 /dev/zero | tr '\0' 'k' >"$tmp/uImage"
head -c 5000 /dev/zero | tr '\0' 'p' >"$tmp/program.img"
mk() { "$build/bin/mkpackage" -o "$tmp/pkg" --board HI3536_NVR "$@" >/dev/null; }
mk --inner KXLPV720R006 --pub B1022P16 --image "3=$tmp/uImage" --image "4=$tmp/program.img"
seed package_head full <"$tmp/pkg"
mk --inner KXLPV720R006 --pub B1022P16 --no-crc --image "4=$tmp/program.img"
seed package_head no_crc <"$tmp/pkg"
# shellcheck disable=SC2016 # the '$' are the head's field separators
mk --head 'IN$$PUB$-1$extra' --count 14 --image "13=$tmp/uImage"
seed package_head long_table <"$tmp/pkg"

# Signed packages (the test key), an unsigned one, and one whose trailer claims another
# signed length.
mk --inner KXLPV720R006 --pub B1022P16 --image "3=$tmp/uImage" --image "4=$tmp/program.img" \
    --sign-key "$src/sim/keys/sim-test.pem"
seed signature_trailer signed <"$tmp/pkg"
cp "$tmp/pkg" "$tmp/signed"
mk --inner KXLPV720R006 --pub B1022P16 --image "4=$tmp/program.img"
seed signature_trailer unsigned <"$tmp/pkg"
mk --inner KXLPV720R006 --pub B1022P16 --image "13=$tmp/uImage" --sign-key "$src/sim/keys/sim-test.pem"
seed signature_trailer signed_last_position <"$tmp/pkg"
{ head -c -120 "$tmp/signed"; printf '\x01\x00\x00\x00\x00\x00\x00\x00'; tail -c 112 "$tmp/signed"; } |
    seed signature_trailer covered_off
# A payload's end alone (the harness puts 4096 zero bytes before a short input): 512
# bytes, then the signed package's trailer with its signed length set to match.
{ head -c 512 /dev/zero; tail -c 128 "$tmp/signed"; } | /usr/bin/python3 -c '
import struct, sys
d = bytearray(sys.stdin.buffer.read())
d[520:528] = struct.pack("<Q", 4096 + 512)
sys.stdout.buffer.write(d)' | seed signature_trailer payload_end

# Slave boot commands: the layout byte, then the command.
for layout in 0 1; do
    { printf '%b' "\\x0$layout"; printf '%s' "sf read 0x61000000 0x100000 0x300000;sf read 0x62000000 0x400000 0x200000;bootm 0x61000000 0x62000000"; } |
        seed slave_bootcmd "two_$layout"
    { printf '%b' "\\x0$layout"; printf '%s' "sf read 0x91000000 0x100000 0x300000;sf read 0x92000000 0x400000 0x200000;sf read 0x93000000 0x600000 0x100000;bootm 0x91000000 0x92000000 0x93000000"; } |
        seed slave_bootcmd "three_$layout"
done

# Terminal answers: a line ends with a carriage return.
printf 'yes\r' | seed terminal_answer yes
printf 'ye\bs\r' | seed terminal_answer backspace
printf '\033[Ay\r' | seed terminal_answer arrow
printf 'no' | seed terminal_answer no_return

# Manufacturing information of a customisation archive.
printf '%s\n' "DEVICE_SERIAL_NUMBER:OTHER0001" "MAC_ADDRESS:00:00:00:00:00:01" \
    "BOARD_SERIAL_NUMBER_X:B2" "OEM_NAME:Customer" "LOGO:1" | seed manu_info lines
printf 'MODEL:X\r\nNOTE:no line end' | seed manu_info crlf

# Capability files: the recorder's own, and a default outside the supported set.
seed devcap skel <"$src/sim/skel/var/devcap/devcap.xml"
sed 's|<CurLanguage>0<|<CurLanguage>9<|; s|SupportLanguage="7,0,0,0"|SupportLanguage=" 512 , 1,0"|' \
    "$src/sim/skel/var/devcap/devcap.xml" | seed devcap other

# Zip archives: stored, deflated, a directory, a comment.
/usr/bin/python3 - "$out/zip_directory" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def make(name, **kw):
    with zipfile.ZipFile(os.path.join(out, name), "w", **kw) as z:
        z.writestr("logo.bmp", b"BM" + b"\0" * 60)
        z.writestr("res/", b"")
        z.writestr("res/manuinfo.txt", b"OEM_NAME:Customer\n")
        z.comment = b"seed"
make("stored", compression=zipfile.ZIP_STORED)
make("deflated", compression=zipfile.ZIP_DEFLATED)
PY

# HTTP answers: resume offset (2 bytes), whole length (2 bytes, 0: unknown), lines.
{ printf '\x64\x00\x01\x2c'; printf 'HTTP/1.1 206 Partial Content\nContent-Range: bytes 100-299/300\nContent-Length: 200'; } |
    seed http_answer resume
{ printf '\x00\x00\x00\x00'; printf 'HTTP/1.1 302 Found\nLocation: /b\nHTTP/1.1 200 OK\nContent-Length: 300'; } |
    seed http_answer redirect
{ printf '\x64\x00\x00\x00'; printf 'HTTP/1.0 206 x\ncontent-range: bytes 100-199/*'; } |
    seed http_answer unknown_total
