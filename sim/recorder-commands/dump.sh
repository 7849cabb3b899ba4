#!/bin/bash
# sim/recorder dump DIR DEVICE [OFFSET LENGTH]: a device's contents on stdout.

usage_dump() {
    cat <<EOF
usage: sim/recorder dump DIR /dev/mtdN [OFFSET LENGTH]

Writes the contents of the recorder's flash device (all of it, or LENGTH bytes
from OFFSET) to stdout, through BUILD/sim-tools/flashdump of the recorder's build.
EOF
}

cmd_dump() {
    [[ ${1:-} == -h || ${1:-} == --help ]] && { usage_dump; exit 0; }
    [[ $# == 2 || $# == 4 ]] || { usage_dump >&2; exit 2; }
    local dir=$1 dev=$2
    shift 2
    is_recorder "$dir" || die "$dir is not a recorder"
    [[ $dev =~ ^/dev/mtd[0-9]+$ ]] || die "dump: a device is /dev/mtdN"
    [[ -e $dir$dev ]] || die "no device $dev in $dir"
    local tool
    recorder_build "$dir"
    tool=$REPLY/sim-tools/flashdump
    [[ -x $tool ]] || die "$tool is missing"
    exec "$tool" "$dir$dev" "$@"
}
