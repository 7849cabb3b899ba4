#!/bin/bash
# The real-kernel tier: boots Debian's own amd64 kernel under qemu-system-x86_64 (TCG)
# with a busybox initramfs and runs the device build's test_device_* programs there,
# against nandsim shaped like the key 7 NAND (the partition table from the tool's own
# layout tables, 128 KiB blocks, 2 KiB pages, a few bad blocks) and mtdram as a NOR
# device. Ends with the tests' status.
#
#   scripts/vm-test.sh [--build DIR] [--no-build]
#
# DIR is the device build (default build/recorder, configured and built with the
# recorder preset unless --no-build). The partition table comes from boardinfo of the
# simulator build (build/sim, built when missing). Kernel, busybox and initramfs are
# kept in $VM_TEST_CACHE (default build/vm-cache); VM_TEST_TIMEOUT (seconds, default
# 600) bounds the VM.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
REPO=$PWD

build=$REPO/build/recorder do_build=1
while (($#)); do
    case $1 in
    --build) build=$(readlink -m "${2:?--build needs a directory}"); shift ;;
    --no-build) do_build=0 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "vm-test: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
cache=$(readlink -m "${VM_TEST_CACHE:-$REPO/build/vm-cache}")
die() { echo "vm-test: $*" >&2; exit 2; }

scripts/install-deps.sh --vm
if ((do_build)); then
    [[ -f $build/build.ninja ]] || cmake --preset recorder
    cmake --build "$build"
fi
[[ -s $build/device_tests.txt ]] || die "$build has no device tests (a recorder build with GoogleTest)"
mapfile -t device_tests <"$build/device_tests.txt"
boardinfo=$REPO/build/sim/sim-tools/boardinfo
if [[ ! -x $boardinfo || ! -x build/sim/bin/mkpackage ]]; then
    [[ -f build/sim/build.ninja ]] || cmake --preset sim
    cmake --build --preset sim --target sim_boardinfo mkpackage
fi

# --- The board's NAND as nandsim partitions ------------------------------------------
# The recorder's devices /dev/mtd1... (sim/boards/key7.conf names the partition of
# each) with the sizes and offsets of the tool's own layout, in flash order, and a
# filler partition for every gap, so that each sits at its own offset.
BAD_BLOCKS=(4:60 5:7 6:3)  # device:block, bad in the VM's NAND
CONTRACT_DEVICE=6          # the contract table's NAND: 64 blocks, its block 3 bad
NOR_NUMBER=12              # mtdram's node, a number the board does not use
conf=sim/boards/key7.conf
read -r -a devices <<<"$(sed -n 's/^mtd=//p' "$conf")"
writesize=$(sed -n 's/^writesize=//p' "$conf")
layout=$("$boardinfo" --key 7)
declare -A offset_of=() size_of=()
while read -r _ _ name offset size erasesize _; do
    [[ -n ${offset_of[$name]+set} ]] && continue
    offset_of[$name]=$((offset)) size_of[$name]=$((size)) erase=$((erasesize))
done < <(awk '$1 == "part"' <<<"$layout")
[[ ${devices[0]:-} == chip && -n ${size_of[chip]+set} ]] || die "$conf: /dev/mtd0 is not the chip"
chip_size=${size_of[chip]}
((chip_size == 128 << 20 && erase == 128 << 10 && writesize == 2048)) ||
    die "key 7 is expected to be 128 MiB of NAND with 128 KiB blocks and 2 KiB pages"
parts=() map=() badblocks=() cursor=0 n=0
declare -A start_of=()
while read -r offset number; do
    name=${devices[number]}
    if ((offset > cursor)); then
        parts+=($(((offset - cursor) / erase)))
        n=$((n + 1))
    fi
    ((offset >= cursor)) || die "/dev/mtd$number overlaps the partition before it"
    parts+=($((size_of[$name] / erase)))
    map+=("$n $number")
    start_of[$number]=$((offset / erase))
    n=$((n + 1))
    cursor=$((offset + size_of[$name]))
done < <(for i in "${!devices[@]}"; do
    ((i > 0)) || continue
    [[ -n ${offset_of[${devices[i]}]+set} ]] || die "key 7 has no partition ${devices[i]}"
    echo "${offset_of[${devices[i]}]} $i"
done | sort -n)
((cursor <= chip_size)) || die "the partitions run past the chip"
((cursor == chip_size)) || parts+=($(((chip_size - cursor) / erase)))
for b in "${BAD_BLOCKS[@]}"; do
    badblocks+=($((start_of[${b%%:*}] + ${b#*:})))
done
# A 128 MiB chip with 2 KiB pages and 128 KiB blocks (Samsung K9F1G08 identifiers).
nandsim_args="first_id_byte=0xec second_id_byte=0xf1 third_id_byte=0x00 fourth_id_byte=0x15"
nandsim_args+=" parts=$(IFS=,; echo "${parts[*]}") badblocks=$(IFS=,; echo "${badblocks[*]}")"
mtdram_args="total_size=4096 erase_size=64"

# --- Kernel, busybox and initramfs ------------------------------------------------------
# Package lists go stale: one apt-get update, then once more.
lists_updated=0
update_lists() { ((lists_updated)) || { apt-get update >/dev/null && lists_updated=1; }; }
apt_download() {
    (cd "$1" && apt-get download "$2" >/dev/null 2>&1) ||
        { update_lists && (cd "$1" && apt-get download "$2" >/dev/null); }
}
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}'; }
kpkg=$(kernel_package)
[[ -n $kpkg ]] || { update_lists && kpkg=$(kernel_package); }
[[ -n $kpkg ]] || die "no linux-image-amd64 in the package lists"
kver=${kpkg#linux-image-}
k=$cache/$kver
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [[ ! -f $k/vmlinux ]]; then
    rm -rf "$k"
    mkdir -p "$k"
    apt_download "$k" "$kpkg" || die "cannot download $kpkg"
    dpkg-deb -x "$k"/*.deb "$k/root"
    rm -f "$k"/*.deb
    depmod -b "$k/root" "$kver"
    # Direct boot needs the ELF vmlinux inside the bzImage (an XZ payload).
    python3 - "$k/root/boot/vmlinuz-$kver" "$k/vmlinux.part" <<'PY'
import subprocess, sys
d = open(sys.argv[1], "rb").read()
off = d.find(b"\xfd7zXZ\x00")
out = subprocess.run(["xz", "-dc"], input=d[off:], capture_output=True).stdout
assert off > 0 and out[:4] == b"\x7fELF", "cannot unpack vmlinux"
open(sys.argv[2], "wb").write(out)
PY
    mv "$k/vmlinux.part" "$k/vmlinux"
fi
# A static busybox, taken from its package without installing it.
if [[ ! -x $cache/busybox-static/bin/busybox ]]; then
    rm -rf "$cache/busybox-static"
    mkdir -p "$cache/busybox-static"
    apt_download "$cache/busybox-static" busybox-static || die "cannot download busybox-static"
    dpkg-deb -x "$cache"/busybox-static/*.deb "$cache/busybox-static"
    rm -f "$cache"/busybox-static/*.deb
fi
r=$k/initramfs.root
if [[ ! -f $k/initramfs.cpio || scripts/vm/init -nt $k/initramfs.cpio ]]; then
    rm -rf "$r"
    mkdir -p "$r"/{bin,proc,sys,dev,tmp,host,usr,lib} "$r/lib/modules/$kver"
    ln -s usr/lib64 "$r/lib64"
    ln -s ../usr/lib/x86_64-linux-gnu "$r/lib/x86_64-linux-gnu"
    cp "$cache/busybox-static/bin/busybox" "$r/bin/"
    cp scripts/vm/init "$r/init"
    for m in nandsim mtdram 9p 9pnet_virtio virtio_pci; do
        modprobe -d "$k/root" -S "$kver" --show-depends "$m"
    done | awk '$1 == "insmod" {print $2}' | sort -u | while read -r f; do
        rel=${f#"$k/root"}
        mkdir -p "$r$(dirname "$rel")"
        cp "$f" "$r$rel"
    done
    cp "$k/root/lib/modules/$kver"/modules.{order,builtin,builtin.modinfo} "$r/lib/modules/$kver/"
    depmod -b "$r" "$kver"
    (cd "$r" && find . | cpio -o -H newc --quiet) >"$k/initramfs.cpio.part"
    mv "$k/initramfs.cpio.part" "$k/initramfs.cpio"
fi
flock -u 9

# --- One run ------------------------------------------------------------------------------
share=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$share"' EXIT
mkdir -p "$share/bin"
for t in "${device_tests[@]}"; do
    cp "$build/bin/$t" "$share/bin/" || die "$build/bin/$t is missing (build it first)"
done
cp "$build/bin/update" "$share/bin/"
cp scripts/vm/device-tests.sh scripts/vm/device-update.sh "$share/"

# --- The whole update: a recorder's root, the device's writers and a package -----------
# The root's pseudo-files, version file and device capabilities come from a fresh key 7
# simulated recorder (only its files: nothing runs there); the VM adds busybox, the
# device build's tool and writers, and the kernel's MTD nodes.
upd=$share/update
mkdir -p "$upd/root/usr/bin" "$upd/root/usr/sbin" "$upd/images"
scratch=$(mktemp -d /dev/shm/vm-test-rec.XXXXXX)
rmdir "$scratch"
sim/recorder new "$scratch" >/dev/null
tar -C "$scratch" -cf - proc etc program var | tar -C "$upd/root" -xf -
sim/recorder rm "$scratch"
cp -a sim/skel/bin "$upd/root/"
rm -f "$upd/root/bin/busybox"
cp sim/skel/bin/busybox "$upd/root/bin/busybox"
cp "$build/bin/update" "$upd/root/usr/bin/"
for t in nandwrite nandwrite_mboot; do cp "$build/device-tools/$t" "$upd/root/usr/sbin/"; done
for t in mt loadtools; do cp "$build/device-tools/$t" "$upd/root/usr/bin/"; done
# device:image:position:bytes; the program and ActiveX images cross their bad blocks.
UPDATE_IMAGES=(4:kernel:3:300000 5:program:4:1300000 6:activex:5:700000
    10:slave-kernel:12:200000 11:slave-program:13:250000)
pkg_args=()
for spec in "${UPDATE_IMAGES[@]}"; do
    IFS=: read -r _ name pos bytes <<<"$spec"
    head -c "$bytes" /dev/urandom >"$upd/images/$name"
    pkg_args+=(--image "$pos=$upd/images/$name,name=$name.img")
done
# The factory environment copies (CRC over 512 KiB) and what the boot loader run must
# make of them (the same data, the CRC over 128 KiB).
python3 - "$upd" <<'PY'
import struct, sys, zlib
for name, text in (("main", b"bootcmd=run main\0"), ("backup", b"bootcmd=run backup\0")):
    block = bytearray(0x80000)
    block[4:4 + len(text)] = text
    for suffix, size in (("", 0x80000), (".after", 0x20000)):
        struct.pack_into("<I", block, 0, zlib.crc32(bytes(block[4:size])))
        open(f"{sys.argv[1]}/env.{name}{suffix}", "wb").write(block)
PY
build/sim/bin/mkpackage -o "$upd/Program.bin" --inner KXLPV720R006 --pub B1022P16L03C00107 \
    --board HI3536_NVR "${pkg_args[@]}" --image "8=$build/bin/update,name=update" >/dev/null
{
    echo "NANDSIM_ARGS='$nandsim_args'"
    echo "MTDRAM_ARGS='$mtdram_args'"
    echo "PARTITION_MAP='$(IFS=,; echo "${map[*]}")'"
    echo "NOR_NUMBER=$NOR_NUMBER"
    echo "CONTRACT_NAND=/dev/mtd$CONTRACT_DEVICE"
    echo "BAD_BLOCKS='${BAD_BLOCKS[*]}'"
    echo "UPDATE_IMAGES='${UPDATE_IMAGES[*]}'"
    echo "ERASE_SIZE=$erase"
} >"$share/vm.conf"
echo "vm-test: kernel $kver, nandsim $nandsim_args"
start=$SECONDS
timeout "${VM_TEST_TIMEOUT:-600}" qemu-system-x86_64 -accel tcg -machine pc -m 512 -smp 1 \
    -nodefaults -no-user-config -nographic -serial stdio -no-reboot \
    -kernel "$k/vmlinux" -initrd "$k/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 cryptomgr.notests vmtest.share=9p vmtest.usr=1 vmtest.script=/host/device-tests.sh" \
    -virtfs "local,path=$share,mount_tag=host,security_model=none,id=host" \
    -virtfs "local,path=/usr,mount_tag=hostusr,security_model=none,readonly=on,id=hostusr" \
    </dev/null || true
[[ -f $share/vm.rc ]] || die "the VM ended without a result"
rc=$(cat "$share/vm.rc")
echo "vm-test: the VM ran for $((SECONDS - start)) s and ended with status $rc"
# One line for CI: test programs passed and failed.
if [[ -f $share/vm.counts ]]; then
    read -r passed failed <"$share/vm.counts"
    echo "vm-test: $passed passed, $failed failed"
fi
exit "$rc"
