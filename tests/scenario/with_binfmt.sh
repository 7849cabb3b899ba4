#!/bin/bash
# Runs COMMAND where 32-bit ARM programs run under EMULATOR (qemu-user), without any
# handler on the host: a user and mount namespace of its own gets a private
# binfmt_misc instance (Linux 6.7 and later) that sends ARM ELF files to EMULATOR.
# Every process below COMMAND, recorders included, inherits it, so the tool that a
# recorder runs, the copy it relocates to /tmp and the package's tool it hands over to
# all run emulated, while native programs run as they are.
#
# usage: with_binfmt.sh EMULATOR COMMAND [ARG...]
set -euo pipefail
(($# >= 2)) || {
    echo "usage: with_binfmt.sh EMULATOR COMMAND [ARG...]" >&2
    exit 2
}
emulator=$(command -v "$1") || {
    echo "with_binfmt.sh: no emulator $1" >&2
    exit 2
}
shift
# ELF, 32-bit, little-endian, version 1, executable or shared object, machine ARM (40).
# F: the emulator is opened now, so it need not exist inside the recorders; P: argv[0]
# stays the program's own (the tool's applets dispatch on it).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare --user --map-root-user --mount -- /bin/bash -c '
    set -e
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf ":update-arm:M::%s:%s:%s:FP" "$1" "$2" "$3" >/proc/sys/fs/binfmt_misc/register
    shift 3
    exec "$@"' with_binfmt "$magic" "$mask" "$emulator" "$@"
