#!/bin/bash
# sim/recorder dump DIR DEVICE [OFFSET LENGTH]: a device's contents on stdout.

usage_dump() {
    cat <<EOF
usage: sim/recorder dump DIR DEVICE [OFFSET LENGTH]

Writes the contents of one of the recorder's devices (all of it, or LENGTH bytes
from OFFSET) to stdout: a flash device /dev/mtdN through BUILD/sim-tools/flashdump
of the recorder's build, an eMMC or disk device (/dev/mmcblk0, /dev/mmcblk0pN,
/dev/sdaN, ...) as the recorder reads it (an eMMC partition is its window of
/dev/mmcblk0).
EOF
}

# Sets WINDOW_BASE and WINDOW_SIZE to where eMMC partition $2 of recorder $1 lies in
# the eMMC's one image; false when it is not a window.
emmc_window() {
    local name base size
    [[ -f $1/.sim/mmc_windows ]] || return 1
    while read -r name base size; do
        [[ /dev/$name == "$2" ]] || continue
        WINDOW_BASE=$base WINDOW_SIZE=$size
        return 0
    done <"$1/.sim/mmc_windows"
    return 1
}

# Writes LENGTH bytes of block device stand-in $1 from OFFSET (all of it without them);
# a range past its end is refused, as flashdump refuses one. An eMMC partition is read
# through its window of the eMMC's image, as the recorder reads it.
dump_block_device() {
    local path=$1 dev=$2 size offset=0 length base=0
    if emmc_window "${path%"$dev"}" "$dev"; then
        path=${path%"$dev"}/dev/mmcblk0 base=$WINDOW_BASE size=$WINDOW_SIZE
    else
        size=$(stat -c %s "$path") || die "cannot read $dev"
    fi
    length=$size
    if (($# == 4)); then
        [[ $3 =~ ^(0[xX][0-9a-fA-F]+|[0-9]+)$ && $4 =~ ^(0[xX][0-9a-fA-F]+|[0-9]+)$ ]] ||
            { usage_dump >&2; exit 2; }
        offset=$(($3)) length=$(($4))
    fi
    if ((offset > size || length > size - offset)); then
        echo "recorder: dump: $dev: range past the end of the device ($size bytes)" >&2
        exit 1
    fi
    exec dd if="$path" bs=1M iflag=skip_bytes,count_bytes skip="$((base + offset))" count="$length" \
        status=none
}

cmd_dump() {
    [[ ${1:-} == -h || ${1:-} == --help ]] && { usage_dump; exit 0; }
    [[ $# == 2 || $# == 4 ]] || { usage_dump >&2; exit 2; }
    local dir=$1 dev=$2
    shift 2
    is_recorder "$dir" || die "$dir is not a recorder"
    [[ $dev =~ ^/dev/(mtd[0-9]+|mmcblk[0-9]+(p[0-9]+)?|[a-z][a-z0-9_]*)$ ]] ||
        die "dump: a device is /dev/mtdN, /dev/mmcblk0, /dev/mmcblk0pN or a disk's /dev/NAME"
    [[ -e $dir$dev ]] || die "no device $dev in $dir"
    if [[ ! $dev =~ ^/dev/mtd[0-9]+$ ]]; then
        # The sandbox's mount points and the NVRAM store are files of DIR/dev too.
        case ${dev#/dev/} in
        null | zero | full | random | urandom | tty | hal_nvram*)
            die "dump: $dev is not a flash, eMMC or disk device" ;;
        esac
        [[ -f $dir$dev ]] || die "dump: $dev is not a flash, eMMC or disk device"
        dump_block_device "$dir$dev" "$dev" "$@"
    fi
    local tool
    recorder_build "$dir"
    tool=$REPLY/sim-tools/flashdump
    [[ -x $tool ]] || die "$tool is missing"
    exec "$tool" "$dir$dev" "$@"
}
