#!/bin/sh
# Runs inside the test VM after the device tests (scripts/vm/device-tests.sh has made
# the MTD nodes): a whole "update -local /mnt/usb/key7 all" of the package on the disk
# image with the device build of the tool and of the recorder's writers, in a recorder
# root (scripts/vm/recorder-root.sh) whose /dev holds the kernel's MTD nodes. Then every
# partition the package holds must read back as its image through the kernel, the bad
# blocks skipped, and the tool must have asked PID 1 (the VM's init) for the reboot.
# Then a boot loader run on a board whose boot loader still reads 512 KiB environment
# blocks must leave both environment copies valid for 128 KiB.
set -u
# shellcheck source=/dev/null
. /host/vm.conf
# shellcheck source=/dev/null
. /host/recorder-root.sh
make_root key7
PKG=/mnt/usb/key7
HOST=/host/key7

# The partitions the package does not hold must come through unchanged.
untouched="1 2 3 7 8 9"
for dev in $untouched; do cat "/dev/mtd$dev" >"/tmp/before.$dev"; done

update_all "$PKG"

# Each image must sit from its partition's start, one erase block skipped where the
# partition has a bad one in the image's span.
status=0
for spec in $UPDATE_IMAGES; do
    IFS=: read -r dev name _ bytes <<EOS
$spec
EOS
    blocks=$(((bytes + ERASE_SIZE - 1) / ERASE_SIZE))
    bad=$blocks
    for b in $BAD_BLOCKS; do [ "${b%%:*}" = "$dev" ] && bad=${b#*:}; done
    out=/tmp/readback.$dev
    dd if="/dev/mtd$dev" bs="$ERASE_SIZE" count=$((bad < blocks ? bad : blocks)) \
        of="$out" 2>/dev/null
    note=""
    if [ "$bad" -lt "$blocks" ]; then
        dd if="/dev/mtd$dev" bs="$ERASE_SIZE" skip=$((bad + 1)) count=$((blocks - bad)) \
            >>"$out" 2>/dev/null
        note=" (bad block $bad skipped)"
    fi
    if head -c "$bytes" "$out" | cmp -s - "$HOST/images/$name"; then
        echo "vm: update: /dev/mtd$dev reads back as the $name image$note"
    else
        echo "vm: update: /dev/mtd$dev does not read back as the $name image"
        status=1
    fi
    rm -f "$out"
done
for dev in $untouched; do
    cmp -s "/dev/mtd$dev" "/tmp/before.$dev" ||
        { echo "vm: update: /dev/mtd$dev changed"; status=1; }
done
sed 's/^/vm: update: called /' "$R/.sim/calls.log"

# A boot loader that still reads 512 KiB environment blocks: a boot loader run rewrites
# both copies' CRCs for 128 KiB before it writes anything. The host made the factory
# blocks and what each must become (the data alone stays, the CRC covers 128 KiB).
printf 'V157_20170101\n' >"$R/proc/uboot_rev"
for copy in 2:main 7:backup; do
    dev=${copy%%:*}
    if ! chroot "$R" /usr/bin/update flash_eraseall "/dev/mtd$dev" >/dev/null 2>&1 ||
        ! chroot "$R" /usr/sbin/nandwrite -p "/dev/mtd$dev" -g 0 -l 524288 \
            -m "$PKG/env.${copy#*:}" >/dev/null; then
        fail "cannot put the factory environment on /dev/mtd$dev"
    fi
done
# Only the first stage's environment step matters here: the run ends once it is done.
STOP_AT="success to update envcrc bakenvcrc" run_update -local "$PKG" u-boot
grep -q "$STOP_AT" /tmp/update.out ||
    { echo "vm: update: the boot loader run did not rewrite the environment"; status=1; }
for copy in 2:main 7:backup; do
    dev=${copy%%:*}
    if dd if="/dev/mtd$dev" bs=524288 count=1 2>/dev/null |
        cmp -s - "$HOST/env.${copy#*:}.after"; then
        echo "vm: update: /dev/mtd$dev holds the ${copy#*:} environment with its 128 KiB CRC"
    else
        echo "vm: update: /dev/mtd$dev does not hold the ${copy#*:} environment as expected"
        status=1
    fi
done
exit $status
