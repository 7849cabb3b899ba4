#!/bin/bash
# A whole update on a fresh simulated recorder: builds a package with mkpackage (kernel,
# program, web client, slave kernel and program, and this build's tool as the package's
# update tool), serves it by tftp in a private network, runs "update -tftp 127.0.0.1 all"
# with the recorder's progress watcher beside it, and shows which partitions changed and
# that the recorder rebooted. DIR defaults to /dev/shm/rec and is made anew.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/demo.sh [DIR]'
    echo 'A whole update by tftp on a fresh simulated recorder in DIR (default'
    echo '/dev/shm/rec, made anew), with the progress bar and the partitions that changed.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
dir=${1:-/dev/shm/rec}
build=$PWD/build/sim
scripts/install-deps.sh >/dev/null
work=$(mktemp -d /dev/shm/update-demo.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
if [[ -e $dir ]]; then
    sim/recorder rm "$dir"
fi
# The build's and the recorder's own lines only when making it fails.
sim/recorder new "$dir" >"$work/new.log" 2>&1 || { cat "$work/new.log" >&2; exit 1; }

mkdir "$work/srv"
chmod 755 "$work" "$work/srv"  # tftpd serves as nobody
images=()
for spec in 3:kernel:3000000 4:program:6000000 5:activex:2000000 12:slave-kernel:1500000 \
    13:slave-program:2500000; do
    IFS=: read -r pos name size <<<"$spec"
    head -c "$size" /dev/urandom >"$work/$name.img"
    images+=(--image "$pos=$work/$name.img,name=$name.img")
done
"$build/bin/mkpackage" -o "$work/srv/Program.bin" --inner KXLPV720R006 \
    --pub B1022P16L03C00107 --board HI3536_NVR "${images[@]}" \
    --image "8=$build/bin/update,name=update"
chmod 644 "$work/srv/Program.bin"
echo "== package"
"$build/bin/pkginfo" "$work/srv/Program.bin" | sed 's/^/   /'

digests() {
    local n
    for n in $(seq 1 11); do
        echo "$n $("$build/sim-tools/flashdump" "$dir/dev/mtd$n" | sha256sum | cut -c1-16)"
    done
}
digests >"$work/before"

# The console as a newcomer should see it: the tool's lines, and on a terminal the
# watcher's bar as one line at the bottom that each new value rewrites (carriage return);
# elsewhere, as in a log, one line per value. Left out: the erase applet's percentages,
# the services and JFFS2 collectors the tool stops that this recorder does not run
# ("killall: ...: no process killed"), and the handover's parameter trace ("after
# encode, ..."), which /var/log/update.log keeps.
console_filter='
import os, re, sys
tty = os.isatty(1)
noise = re.compile(rb"^(Erasing |killall: .*: no process killed$|kill cmd killall [-]9 jffs2_gcd_mtd|after encode, )")
bar_at = re.compile(rb"progress (\[[#.]+\] +[0-9]+%)")
bar = b""
def out(data):
    os.write(1, data)
def line(text):
    if not text.strip() or noise.search(text):
        return
    if tty and bar:
        out(b"\r\033[K" + text + b"\n" + bar)
    else:
        out(text + b"\n")
def piece(text):
    global bar
    while True:
        m = bar_at.search(text)
        if not m:
            return line(text)
        line(text[: m.start()])
        bar = m.group(1)
        out(b"\r" + bar if tty else b"progress " + bar + b"\n")
        text = text[m.end():]
pending = b""
while True:
    chunk = os.read(0, 4096)
    if not chunk:
        break
    pending += chunk
    parts = re.split(rb"[\r\n]", pending)
    pending = parts.pop()
    for p in parts:
        piece(p)
piece(pending)
if tty and bar:
    out(b"\n")
'
echo "== update -tftp 127.0.0.1 all (the tool's console; the bar is the recorder's watcher)"
# shellcheck disable=SC2016  # the inner script expands its own arguments
sim/netns /bin/bash -c '
    . sim/lib/own_processes.sh
    in.tftpd -L -a :69 -s "$1" &
    own_processes::token $!; tftpd=$REPLY
    for _ in $(seq 100); do ss -Hlun "sport = :69" | grep -q . && break; sleep 0.05; done
    status=0
    sim/recorder run "$2" -- /bin/sh -c \
        "update_progress -n -t 600 & update -tftp 127.0.0.1 all" || status=$?
    own_processes::signal TERM "$tftpd"; wait "${tftpd%%:*}" 2>/dev/null || true
    exit "$status"' demo "$work/srv" "$dir" 2>&1 | python3 -u -c "$console_filter" || true

digests >"$work/after"
echo "== partitions (flash model digests before -> after)"
while read -r n before && read -r _ after <&3; do
    name=$(sed -n "s/^mtd$n: [0-9a-f]* [0-9a-f]* \"\(.*\)\"/\1/p" "$dir/proc/mtd")
    if [[ $before == "$after" ]]; then
        printf '   mtd%-3s %-14s unchanged\n' "$n" "$name"
    else
        printf '   mtd%-3s %-14s CHANGED   %s -> %s\n' "$n" "$name" "$before" "$after"
    fi
done <"$work/before" 3<"$work/after"
if [[ -e $dir/.sim/rebooted ]]; then
    echo "== the recorder rebooted"
else
    echo "== the recorder did not reboot"
    exit 1
fi
