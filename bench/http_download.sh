#!/bin/bash
# HTTP download benchmark: the tool's download (inside a simulated recorder) against the
# floor of the download's own callbacks (bench_http_floor: the same write callback with
# its 1 ms sleep, the same progress callback), both fetching the same position-dependent
# file from lighttpd in a private network namespace. Not a test: it prints figures, the
# last ones lines of the benchmark table (bench/run).
#
# usage: bench/http_download.sh [BUILD] [SMALL_MIB] [LARGE_MIB]   (build/sim, 16, 256)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${1:-$root/build/sim}")
small=${2:-16}
large=${3:-256}
work=$(mktemp -d /dev/shm/bench-http-XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/srv"

make_file() { # NAME MIB: a package whose image bytes are each a function of the offset
    /usr/bin/python3 - "$work/$1.img" "$2" <<'PY'
import sys
pattern = bytes((i * 131 + (i >> 8) * 7) & 0xff for i in range(65536))
with open(sys.argv[1], "wb") as f:
    for block in range(int(sys.argv[2]) * 16):
        f.write(bytes((b + block) & 0xff for b in pattern) if block % 256 == 0 else pattern)
PY
    "$build/bin/mkpackage" -o "$work/srv/$1" --inner BENCH --pub B1022P16L03C00107 \
        --board HI3536_NVR --image "4=$work/$1.img" --allow-oversize >/dev/null
    rm -f "$work/$1.img"
}
make_file small.bin "$small"
make_file large.bin "$large"

"$root/sim/recorder" new "$work/rec" --build "$build" --no-build >/dev/null

# Inside the namespace: the servers, then each download, timed: the floor (the download's
# own callbacks and nothing else, bench_http_floor) and the tool's check-only run (inside
# the recorder: the whole run's time and peak, then the time until the package stopped
# growing and its size). The whole run also waits for the once-a-second poll that
# notices the end of the check.
results=$("$root/sim/netns" bash -s "$root" "$work" "$build" <<'INNER'
set -euo pipefail
root=$1 work=$2 build=$3
# shellcheck source=/dev/null
. "$root/sim/lib/own_processes.sh"
"$root/tests/scenario/with_servers.sh" "$work" "$work/srv" --http -- &
own_processes::token $!
servers=$REPLY
for _ in $(seq 200); do [[ -e $work/ready ]] && break; sleep 0.05; done
mkdir -p "$work/floor"
for name in small large; do
    size=$(stat -c %s "$work/srv/$name.bin")
    url="http://127.0.0.1/$name.bin"
    echo "floor-$name-$size $("$build/bin/bench_http_floor" "$url" "$work/floor.bin" "$work/floor")"
    cmp -s "$work/srv/$name.bin" "$work/floor.bin" || echo "floor-$name: file differs"
    rm -f "$work/floor.bin" "$work/rec/tmp/Program.bin" "$work/rec/var/log/update.log"
    # A check-only run: download, head, decision and checksum; the package stays where
    # the board takes it (the large one it refuses after the download, and removes).
    echo "tool-$name-$size $("$root/sim/recorder" run "$work/rec" --ro-bind "$build" "$build" -- \
        "$build/bin/bench_peak" --growth /tmp/Program.bin /usr/bin/update -check -mycloud "$url" all)"
    if [[ -e $work/rec/tmp/Program.bin ]]; then
        cmp -s "$work/srv/$name.bin" "$work/rec/tmp/Program.bin" || echo "tool-$name: file differs"
    elif grep -q 'Fail to call curl_easy_perform\|Http breakpoint' "$work/rec/var/log/update.log"; then
        echo "tool-$name: download failed"
    fi
    rm -f "$work/rec/tmp/Program.bin"
done
own_processes::signal TERM "$servers"
wait "${servers%%:*}" || true
INNER
)
"$root/sim/recorder" rm "$work/rec"
echo "$results" >&2
# The table's lines for the larger file: the tool's download time against the floor's,
# and its throughput against the cap that the write callback's 16 KiB blocks, each
# followed by a 1 ms sleep, set.
echo "$results" | awk '
    $1 ~ /^floor-large-/ { floor = $2 }
    $1 ~ /^tool-large-/ { tool = $4; split($1, f, "-"); bytes = f[3]; got = $5 }
    $0 ~ /differs|failed/ { bad = 1 }
    END {
        if (bad || floor == "" || tool == "" || got != bytes) exit 1
        printf "http tool=%.3fs reference=%.3fs ratio=%.2f\n", tool, floor, tool / floor
        mbs = bytes / tool / 1e6; cap = 16384 * 1000 / 1e6
        printf "http-cap tool=%.2fMB/s reference=%.2fMB/s ratio=%.2f\n", mbs, cap, mbs / cap
    }'

