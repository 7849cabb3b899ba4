#!/bin/bash
# HTTP download benchmark: the tool's download (inside a simulated recorder) against
# curl's command-line tool, both fetching the same position-dependent file from
# lighttpd in a private network namespace, and the tool's peak resident memory for a
# small and a large file. Not a test: it prints figures, the last one a line of the
# benchmark table (bench/run).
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
        --board HI3536_NVR --image "4=$work/$1.img" >/dev/null
    rm -f "$work/$1.img"
}
make_file small.bin "$small"
make_file large.bin "$large"

"$root/sim/recorder" new "$work/rec" --build "$build" --no-build >/dev/null

# Inside the namespace: the servers, then each download, timed, with its peak memory
# (the largest process of the tree, from the waiting parent's resource usage).
results=$("$root/sim/netns" bash -s "$root" "$work" "$build" <<'INNER'
set -euo pipefail
root=$1 work=$2
# shellcheck source=/dev/null
. "$root/sim/lib/own_processes.sh"
"$root/tests/scenario/with_servers.sh" "$work" "$work/srv" --http -- &
own_processes::token $!
servers=$REPLY
for _ in $(seq 200); do [[ -e $work/ready ]] && break; sleep 0.05; done
measure() { # LABEL COMMAND...: prints seconds and peak KiB
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
elapsed = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{sys.argv[1]} {elapsed:.3f} {peak}")
PY
}
for name in small large; do
    size=$(stat -c %s "$work/srv/$name.bin")
    measure "curl-$name-$size" curl -s -o "$work/curl.bin" "http://127.0.0.1/$name.bin"
    rm -f "$work/curl.bin" "$work/rec/tmp/Program.bin"
    # A check-only run: download, head, decision and checksum; the package stays.
    measure "tool-$name-$size" "$root/sim/recorder" run "$work/rec" -- \
        /usr/bin/update -check -mycloud "http://127.0.0.1/$name.bin" all
    cmp -s "$work/srv/$name.bin" "$work/rec/tmp/Program.bin" || echo "tool-$name: file differs"
    rm -f "$work/rec/tmp/Program.bin"
done
own_processes::signal TERM "$servers"
wait "${servers%%:*}" || true
INNER
)
"$root/sim/recorder" rm "$work/rec"
echo "$results" >&2
# The table's line: the larger file's download time, the tool's against curl's.
echo "$results" | awk '
    $1 ~ /^curl-large-/ { curl = $2 }
    $1 ~ /^tool-large-/ { tool = $2 }
    $0 ~ /differs/ { bad = 1 }
    END {
        if (bad || curl == "" || tool == "") exit 1
        printf "http tool=%.3fs reference=%.3fs ratio=%.2f\n", tool, curl, tool / curl
    }'

