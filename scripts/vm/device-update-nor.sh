#!/bin/sh
# Runs inside the test VM after the NAND board's runs: mtdram as the NOR board's (key 3)
# flash, the whole chip as /dev/mtd0 and its partitions (added through the kernel's
# BLKPG request) as /dev/mtd1 ... /dev/mtd11, and a whole "update -local /mnt/usb/key3
# all" of the key 3 package on the disk image with the key 3 device build of the tool,
# whose own flashcp applet writes each image through /dev/mtd0 at its flash offset. Then
# every image must read back from its partition, every other byte of the chip (the
# environment copies among them, valid as the host made them) must be as before but the
# erased rest of each image's last block, the tool must have asked the kernel to unlock
# the whole chip, and PID 1 must have been asked for the reboot. A boot loader run for a
# boot loader that needs larger environment blocks must then stop with the chip untouched,
# and a configuration run must erase the configuration partition and nothing else.
set -u
# shellcheck source=/dev/null
. /host/vm.conf
# shellcheck source=/dev/null
. /host/recorder-root.sh
# shellcheck source=/dev/null
. /host/mtd-nodes.sh
HOST=/host/key3
PKG=/mnt/usb/key3
# The host's cmp compares 32 MiB in a fraction of the time busybox's takes.
CMP="cmp"
if [ -x /usr/bin/cmp ]; then CMP=/usr/bin/cmp; fi

# The NAND board's devices are done with; their memory goes to the NOR chip.
rm -f /dev/mtd[0-9]*
for m in nandsim mtdram; do rmmod "$m" || fail "cannot unload $m"; done
modprobe mtdram total_size=$((NOR_CHIP_SIZE / 1024)) erase_size=$((NOR_ERASE_SIZE / 1024)) ||
    fail "mtdram did not load as the NOR chip"
# shellcheck disable=SC2317 # mtd_nodes calls it by name
nor_number() {
    case $1 in
    "mtdram test device") echo 0 ;;
    "nor mtd"*) echo "${1#nor mtd}" ;;
    esac
}
mtd_nodes nor_number >/dev/null
for part in $NOR_PARTITIONS; do
    IFS=: read -r dev offset size <<EOS
$part
EOS
    /host/bin/vm_add_partition /dev/mtd0 "nor mtd$dev" "$offset" "$size" ||
        fail "cannot add /dev/mtd$dev to the NOR chip"
done
mtd_nodes nor_number

make_root key3
# The chip holds other bytes than erased ones (one random block over and over: random
# bytes for all 32 MiB take seconds under TCG), so that an erase or write in the wrong
# place shows; then the factory environment copies, through the tool's own applet.
head -c "$NOR_ERASE_SIZE" /dev/urandom >/tmp/nor.block
set --
while [ $# -lt $((NOR_CHIP_SIZE / NOR_ERASE_SIZE)) ]; do set -- "$@" /tmp/nor.block; done
cat "$@" >/dev/mtd0 || fail "cannot fill the NOR chip"
for copy in 2:main 7:backup; do
    dev=${copy%%:*}
    chroot "$R" /usr/bin/update flashcp -g 0 -l "$NOR_ERASE_SIZE" -o 0 "$PKG/env.${copy#*:}" \
        "/dev/mtd$dev" >/dev/null || fail "cannot put the factory environment on /dev/mtd$dev"
done
cat /dev/mtd0 >/tmp/nor.expected

update_all "$PKG"

# Each image must read back from its partition's start; in the picture of the chip it
# replaces the bytes it was written over, the rest of its last erase block erased.
status=0
for spec in $NOR_IMAGES; do
    IFS=: read -r dev name _ bytes <<EOS
$spec
EOS
    offset=$(echo "$NOR_PARTITIONS" | tr ' ' '\n' | awk -F: -v d="$dev" '$1 == d {print $2}')
    grep -q "flashcp -g [0-9]* -l $bytes -o $((offset)) [^ ]* /dev/mtd0\$" /tmp/update.out ||
        { echo "vm: update: no flashcp of the $name image to /dev/mtd0 at $offset"; status=1; }
    if head -c "$bytes" "/dev/mtd$dev" | cmp -s - "$HOST/images/$name"; then
        echo "vm: update: /dev/mtd$dev reads back as the $name image"
    else
        echo "vm: update: /dev/mtd$dev does not read back as the $name image"
        status=1
    fi
    pad=$(((NOR_ERASE_SIZE - bytes % NOR_ERASE_SIZE) % NOR_ERASE_SIZE))
    { cat "$HOST/images/$name"; tr '\000' '\377' </dev/zero | head -c "$pad"; } >/tmp/nor.blocks
    dd if=/tmp/nor.blocks of=/tmp/nor.expected bs="$NOR_ERASE_SIZE" \
        seek=$((offset / NOR_ERASE_SIZE)) conv=notrunc 2>/dev/null
done
if $CMP -s /dev/mtd0 /tmp/nor.expected; then
    echo "vm: update: every other byte of the NOR chip is as before"
else
    echo "vm: update: the NOR chip changed outside the images' blocks:"
    $CMP -l /dev/mtd0 /tmp/nor.expected | head -3
    status=1
fi
for copy in 2:main 7:backup; do
    dev=${copy%%:*}
    if head -c "$NOR_ERASE_SIZE" "/dev/mtd$dev" | cmp -s - "$HOST/env.${copy#*:}"; then
        echo "vm: update: /dev/mtd$dev holds the valid ${copy#*:} environment"
    else
        echo "vm: update: /dev/mtd$dev does not hold the ${copy#*:} environment"
        status=1
    fi
done
# mtdram has no write protection, so the kernel refuses the unlock as unsupported; the
# request must still have been made on the whole chip.
if unlock=$(grep -m1 -E "unlock flash success!|failed to unlock flash" "$R/var/log/update.log"); then
    echo "vm: update: the whole chip's unlock was asked for: $unlock"
else
    echo "vm: update: the NOR chip was not unlocked"
    status=1
fi

# A boot loader that still reads 512 KiB environment blocks: this board's 64 KiB copies
# cannot be rewritten for it, so a boot loader run must stop before it writes anything
# (the chip as the check above expected it).
printf 'V157_20170101\n' >"$R/proc/uboot_rev"
STOP_AT="failed to update back env" run_update -local "$PKG" u-boot
if grep -q "$STOP_AT" /tmp/update.out && $CMP -s /dev/mtd0 /tmp/nor.expected; then
    echo "vm: update: the boot loader run stopped at the environment and left the chip as it was"
else
    echo "vm: update: the boot loader run did not stop at the 64 KiB environment untouched"
    status=1
fi

# The configuration is only cleared on NOR: the tool's flash_eraseall applet on the
# partition's own device, with nothing else of the chip touched.
config=$(echo "$NOR_PARTITIONS" | tr ' ' '\n' | awk -F: '$1 == 3 {print $2, $3}')
tr '\000' '\377' </dev/zero | head -c "${config#* }" >/tmp/nor.blocks
dd if=/tmp/nor.blocks of=/tmp/nor.expected bs="$NOR_ERASE_SIZE" \
    seek=$((${config% *} / NOR_ERASE_SIZE)) conv=notrunc 2>/dev/null
printf 'V158_20190703\n' >"$R/proc/uboot_rev"
STOP_AT="update config success!" run_update -local "$PKG" config
if grep -q "flash_eraseall /dev/mtd3\$" /tmp/update.out && grep -q "$STOP_AT" /tmp/update.out &&
    $CMP -s /dev/mtd0 /tmp/nor.expected; then
    echo "vm: update: the configuration run erased /dev/mtd3 and nothing else"
else
    echo "vm: update: the configuration run did not erase /dev/mtd3 alone"
    status=1
fi
exit $status
