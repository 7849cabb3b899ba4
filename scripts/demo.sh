#!/bin/bash
# A whole update on a fresh simulated recorder: builds a package with mkpackage (kernel,
# program, web client, slave kernel and program, and this build's tool as the package's
# update tool), serves it by tftp in a private network, runs "update -tftp 127.0.0.1 all"
# with the recorder's progress watcher beside it, and shows which partitions changed and
# that the recorder rebooted. DIR defaults to /dev/shm/rec and is made anew.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
dir=${1:-/dev/shm/rec}
build=$PWD/build/sim
scripts/install-deps.sh >/dev/null
if [[ -e $dir ]]; then
    sim/recorder rm "$dir"
fi
sim/recorder new "$dir"

work=$(mktemp -d /dev/shm/update-demo.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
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

echo "== update -tftp 127.0.0.1 all"
# Every stage of the pipe passes each line on at once, so the screen follows the run.
# Left out here: the erase applet's percentages (one long line of carriage returns) and
# the JFFS2 collector kills that find nothing on this board.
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
    exit "$status"' demo "$work/srv" "$dir" 2>&1 |
    stdbuf -oL tr '\r' '\n' |
    grep --line-buffered -v -e '^Erasing ' -e '^$' -e 'jffs2_gcd_mtd[0-9]*: no process killed' \
        -e '^kill cmd killall -9 jffs2_gcd_mtd' || true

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
