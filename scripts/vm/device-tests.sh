#!/bin/sh
# Runs inside the test VM (scripts/vm-test.sh): loads nandsim shaped like the board's
# NAND, loop (for the eMMC partition contract) and (where the kernel has it) mtdram as a
# NOR device with the contract table's partition added to it (NOR_WINDOW), gives the MTD nodes the recorder's numbers, runs
# every test_device_* program of the device build, then the whole updates (UPDATE_RUNS:
# the NAND board's, and the NOR board's with mtdram).
# /host/vm.conf (written by vm-test.sh) holds the module arguments, the partition
# numbering and the runs.
set -u
# shellcheck source=/dev/null
. /host/vm.conf
export PATH=/bin:/sbin:/usr/bin:/usr/sbin LANG=C

# The module arguments are words on purpose.
# shellcheck disable=SC2086
modprobe nandsim $NANDSIM_ARGS || { echo "vm: nandsim did not load"; exit 2; }
# Loop devices stand for the eMMC and its partition; without them the eMMC partition
# contract says what it leaves out.
modprobe loop || echo "vm: loop did not load: no eMMC partition rows"
# An empty MTDRAM_ARGS: no NOR device, and the tests leave out what needs one.
if [ -n "$MTDRAM_ARGS" ]; then
    # shellcheck disable=SC2086
    modprobe mtdram $MTDRAM_ARGS || { echo "vm: mtdram did not load"; exit 2; }
fi

# The kernel numbers nandsim's partitions (and the filler partitions of the layout's
# gaps) in order; the recorder's numbers come from the board layout: "N K" in
# PARTITION_MAP maps nandsim partition N to /dev/mtdK.
# shellcheck source=/dev/null
. /host/mtd-nodes.sh
# shellcheck disable=SC2317 # mtd_nodes calls it by name
nand_number() {
    case $1 in
    "NAND simulator partition "*)
        echo "$PARTITION_MAP" | tr ',' '\n' | awk -v p="${1#NAND simulator partition }" '$1 == p {print $2}'
        ;;
    "mtdram test device") echo "${NOR_NUMBER:-}" ;;
    "mtdram test device window") echo "${NOR_WINDOW%%:*}" ;;
    NAND*) echo 0 ;;  # the whole chip, when the kernel registers it
    esac
}
mtd_nodes nand_number
# The contract table's partition of mtdram: mtdram stays whole beside it (nandsim shows
# only its partitions, so NAND has no such pair).
if [ -n "${NOR_NUMBER:-}" ] && [ -n "${NOR_WINDOW:-}" ]; then
    IFS=: read -r _ window_offset window_size <<EOS
$NOR_WINDOW
EOS
    /host/bin/vm_add_partition "/dev/mtd$NOR_NUMBER" "mtdram test device window" \
        "$window_offset" "$window_size" || { echo "vm: cannot add the window to mtdram"; exit 2; }
    mtd_nodes nand_number | grep window
    export VM_MTD_NOR_WINDOW="/dev/mtd${NOR_WINDOW%%:*}"
fi

export VM_MTD_NAND="$CONTRACT_NAND"
[ -n "${NOR_NUMBER:-}" ] && export VM_MTD_NOR="/dev/mtd$NOR_NUMBER"
status=0 passed=0 failed=0
# took SINCE: the seconds from the uptime SINCE until now.
took() { awk -v a="$1" '{printf "%.1f s", $1 - a}' /proc/uptime; }
# check NAME COMMAND...: one test program or run, counted as passed or failed.
check() {
    name=$1
    shift
    echo "vm: running $name"
    began=$(cut -d' ' -f1 /proc/uptime)
    if "$@"; then
        passed=$((passed + 1))
        echo "vm: $name passed ($(took "$began"))"
    else
        echo "vm: $name FAILED ($(took "$began"))"
        failed=$((failed + 1))
        status=1
    fi
}
for t in /host/bin/test_device_*; do
    [ -x "$t" ] && check "${t##*/}" "$t"
done
# The whole updates last: they rewrite the partitions the tests above used, and the NOR
# board's run unloads nandsim and the small mtdram for a mtdram of its own chip's size.
for run in $UPDATE_RUNS; do
    check "$run" sh "/host/$run.sh"
done
echo "$passed $failed" >/host/vm.counts

[ $((passed + failed)) -gt 0 ] || { echo "vm: no test_device_* program"; status=2; }
exit $status
