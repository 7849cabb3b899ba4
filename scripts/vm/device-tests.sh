#!/bin/sh
# Runs inside the test VM (scripts/vm-test.sh): loads nandsim shaped like the board's
# NAND and mtdram as a NOR device, gives the MTD nodes the recorder's numbers, and runs
# every test_device_* program of the device build. /host/vm.conf (written by
# vm-test.sh) holds the module arguments and the partition numbering.
set -u
# shellcheck source=/dev/null
. /host/vm.conf
export PATH=/bin:/sbin:/usr/bin:/usr/sbin LANG=C

# The module arguments are words on purpose.
# shellcheck disable=SC2086
modprobe nandsim $NANDSIM_ARGS || { echo "vm: nandsim did not load"; exit 2; }
# shellcheck disable=SC2086
modprobe mtdram $MTDRAM_ARGS || { echo "vm: mtdram did not load"; exit 2; }

# The kernel numbers nandsim's partitions (and the filler partitions of the layout's
# gaps) in order; the recorder's numbers come from the board layout: "N K" in
# PARTITION_MAP maps nandsim partition N to /dev/mtdK.
rm -f /dev/mtd[0-9]* /dev/mtdblock[0-9]*
for d in /sys/class/mtd/mtd*; do
    case $d in *ro) continue ;; esac
    name=$(cat "$d/name")
    minor=$(cut -d: -f2 "$d/dev")
    number=""
    case $name in
    "NAND simulator partition "*)
        part=${name#NAND simulator partition }
        number=$(echo "$PARTITION_MAP" | tr ',' '\n' | awk -v p="$part" '$1 == p {print $2}')
        ;;
    "mtdram test device") number=$NOR_NUMBER ;;
    NAND*) number=0 ;;  # the whole chip, when the kernel registers it
    esac
    [ -n "$number" ] || continue
    mknod "/dev/mtd$number" c 90 "$minor"
    mknod "/dev/mtd${number}ro" c 90 $((minor + 1))
    echo "vm: /dev/mtd$number is $name ($(cat "$d/size") bytes)"
done

export VM_MTD_NAND="$CONTRACT_NAND" VM_MTD_NOR="/dev/mtd$NOR_NUMBER"
status=0 passed=0 failed=0
for t in /host/bin/test_device_*; do
    [ -x "$t" ] || continue
    name=${t##*/}
    echo "vm: running $name"
    if "$t"; then
        passed=$((passed + 1))
    else
        echo "vm: $name FAILED"
        failed=$((failed + 1))
        status=1
    fi
done
# The whole update last: it rewrites the partitions the tests above used.
echo "vm: running the whole update"
if sh /host/device-update.sh; then
    passed=$((passed + 1))
else
    echo "vm: the whole update FAILED"
    failed=$((failed + 1))
    status=1
fi
echo "$passed $failed" >/host/vm.counts

[ $((passed + failed)) -gt 0 ] || { echo "vm: no test_device_* program"; status=2; }
exit $status
