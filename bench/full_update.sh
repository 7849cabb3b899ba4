#!/bin/bash
# Benchmark (not a timed test): a full "all" update of a 64 MiB package on a fresh
# simulated recorder, handover to the package's tool included, against the waits the
# update must make (the 6 s reboot delay, the 1 s services pause of each of its two
# stages) plus the I/O floor measured in the same run (bench_io_floor: one copy of the
# package, one checksum pass, and for each image its partition erased block by block
# and the image written, through the simulator seam); the ratio shows the tool's own
# share. Then the tool's peak resident memory for a check of a 16 MiB and of a 256 MiB
# package against that of "update -v" (each the tool's own process, not the recorder
# around it): the package is read in constant memory. Prints lines of the benchmark
# table (bench/run).
#
# usage: bench/full_update.sh [BUILD [BUILD_NO_READ_BACK]]   (default build/sim, built
# beforehand). With a second build configured with -DUPDATE_READ_BACK=OFF the same update
# runs with it too (update-all-64MiB-no-read-back): the cost of reading every written
# partition back.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=$(readlink -f "${1:-build/sim}")
no_read_back=${2:+$(readlink -f "$2")}
work=$(mktemp -d /dev/shm/update-bench.XXXXXX)
disk=$(mktemp -d "$build/bench-packages.XXXXXX")  # the large packages stay off the RAM disk
cleanup() {
    local r
    for r in "$work"/rec*; do
        [[ -d $r ]] && sim/recorder rm "$r"
    done
    rm -rf "$work" "$disk"
}
trap cleanup EXIT
export SIM_RECORDER_NO_BUILD=1

# Runs a command and prints the seconds it took.
measure() {
    python3 -c '
import subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("%.3f" % (time.monotonic() - start))
' "$@"
}

# Runs the tool inside recorder DIR and prints the tool's own peak resident size (KiB),
# from the wait for its process (bench_peak): not that of the recorder's helpers.
tool_peak() {
    local dir=$1 kib
    shift
    read -r _ kib < <(sim/recorder run "$dir" --ro-bind "$build" "$build" "$@")
    echo "$kib"
}

# A package of about `total` MiB: each image a share of it, the program the rest.
# Further arguments go to mkpackage.
package() {
    local out=$1 total=$2 dir pos
    shift 2
    dir=$(dirname "$out")
    local kib=$((total * 1024))
    local -A size=([3]=$((kib / 10)) [5]=$((kib / 10)) [12]=$((kib / 32)) [13]=$((kib / 10)))
    size[4]=$((kib - size[3] - size[5] - size[12] - size[13] - 1024))
    local -a args=()
    for pos in 3 4 5 12 13; do
        head -c $((size[$pos] * 1024)) /dev/urandom >"$dir/img$pos"
        args+=(--image "$pos=$dir/img$pos")
    done
    "$build/bin/mkpackage" -o "$out" --inner KXLPV720R006 --pub B1022P16L03C00107 \
        --board HI3536_NVR "${args[@]}" --image "8=$build/bin/update" "$@"
    rm -f "$dir"/img*
}

devices=("3=/dev/mtd4" "4=/dev/mtd5" "5=/dev/mtd6" "12=/dev/mtd10" "13=/dev/mtd11")

sim/recorder new "$work/rec" --build "$build" >/dev/null
mkdir -p "$work/rec/mnt/pkg"
package "$work/rec/mnt/pkg/Program.bin" 64
update=$(measure sim/recorder run "$work/rec" update -local /mnt/pkg all)
[[ -e $work/rec/.sim/rebooted ]] || { echo "the update did not finish" >&2; exit 1; }
if [[ -n $no_read_back ]]; then
    # The same package, its update tool the other build's, so both stages skip the read.
    sim/recorder new "$work/rec-nrb" --build "$no_read_back" >/dev/null
    mkdir -p "$work/rec-nrb/mnt/pkg"
    build=$no_read_back package "$work/rec-nrb/mnt/pkg/Program.bin" 64
    update_nrb=$(measure sim/recorder run "$work/rec-nrb" update -local /mnt/pkg all)
    [[ -e $work/rec-nrb/.sim/rebooted ]] || { echo "the update did not finish" >&2; exit 1; }
    sim/recorder rm "$work/rec-nrb"
fi

sim/recorder new "$work/rec-floor" --build "$build" >/dev/null
mkdir -p "$work/rec-floor/mnt/pkg"
cp "$work/rec/mnt/pkg/Program.bin" "$work/rec-floor/mnt/pkg/"
floor=$(sim/recorder run "$work/rec-floor" --ro-bind "$build" "$build" -- \
    "$build/bin/bench_io_floor" /mnt/pkg/Program.bin /tmp/copy.bin "${devices[@]}" | tail -1)
sim/recorder rm "$work/rec"
sim/recorder rm "$work/rec-floor"

mandated=8
python3 -c "
update, floor, waits = $update, $floor, $mandated
print('update-all-64MiB tool=%.2fs reference=%.2fs ratio=%.2f' % (update, waits + floor, update / (waits + floor)))"
if [[ -n $no_read_back ]]; then
    python3 -c "
update, floor, waits = $update_nrb, $floor, $mandated
print('update-all-64MiB-no-read-back tool=%.2fs reference=%.2fs ratio=%.2f' % (update, waits + floor, update / (waits + floor)))"
fi

sim/recorder new "$work/rec-v" --build "$build" >/dev/null
version_rss=$(tool_peak "$work/rec-v" -- "$build/bin/bench_peak" /usr/bin/update -v)
sim/recorder rm "$work/rec-v"

for size in 16 256; do
    sim/recorder new "$work/rec$size" --build "$build" >/dev/null
    mkdir -p "$disk/$size"
    # 256 MiB is more than the board's flash: the check reads the whole package for its
    # checksum, which is what is measured, and then refuses the images that cannot fit.
    package "$disk/$size/Program.bin" "$size" --allow-oversize
    rss=$(tool_peak "$work/rec$size" --ro-bind "$disk/$size" /mnt/usb \
        -- "$build/bin/bench_peak" /usr/bin/update -check -local /mnt/usb all)
    echo "rss-check-${size}MiB tool=${rss}KiB reference=${version_rss}KiB" \
        "ratio=$(python3 -c "print('%.2f' % ($rss / $version_rss))")"
    sim/recorder rm "$work/rec$size"
    rm -rf "${disk:?}/$size"
done
