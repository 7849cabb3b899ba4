#!/bin/bash
# The real-kernel tier: boots Debian's own kernel under QEMU (TCG) with a static busybox
# initramfs and runs the device build's test_device_* programs there, against nandsim
# shaped like the key 7 NAND (the partition table from the tool's own layout tables,
# 128 KiB blocks, 2 KiB pages, a few bad blocks) and, on amd64, mtdram as a NOR device
# with one partition added to it (the contract table's window of a chip), and loop
# devices as the key 11 eMMC and its kernel partition (the eMMC partition contract);
# then a whole update of the NAND board (key 7) on nandsim and, on amd64, one of the
# NOR board (key 3) on mtdram laid out as its chip, each of a package on a disk image
# the VM mounts as the recorder's USB stick. The VM's first line names its machine
# (uname -m). Ends with the tests' status.
#
#   scripts/vm-test.sh [--arch amd64|armhf] [--build DIR] [--nor-build DIR3] [--no-build]
#
# --arch amd64 (the default): Debian's amd64 kernel under qemu-system-x86_64 with the
# x86-64 device build. --arch armhf: Debian's ARMv7 kernel (linux-image-armmp) under
# qemu-system-arm -M virt -cpu cortex-a15 with the armhf device build, the recorder's
# own binary; that kernel has no mtdram, so the NOR rows of the contract table, the
# NOR applet cases and the NOR board's update run on amd64 only.
# DIR is the device build (default build/recorder, or build/recorder-armhf with
# --arch armhf; configured and built with that preset unless --no-build); DIR3 the NOR
# board's device build of the tool (amd64 only; default build/recorder-key3, the
# recorder-key3 preset; built unless --no-build, and when it has no tool). The partition
# tables come from boardinfo of the simulator build (build/sim, built when missing).
# Kernel, busybox and initramfs are kept in $VM_TEST_CACHE (default build/vm-cache), one
# kernel directory per architecture; VM_TEST_TIMEOUT (seconds, default 600) bounds the
# VM, which has no network. The dynamic programs run from the host's /usr, mounted
# read-only in the VM: armhf needs the armhf multiarch libraries (scripts/install-deps.sh
# --vm-armhf).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
REPO=$PWD

arch=amd64 build="" build3=$REPO/build/recorder-key3 do_build=1
while (($#)); do
    case $1 in
    --arch) arch=${2:?--arch needs amd64 or armhf}; shift ;;
    --build) build=$(readlink -m "${2:?--build needs a directory}"); shift ;;
    --nor-build) build3=$(readlink -m "${2:?--nor-build needs a directory}"); shift ;;
    --no-build) do_build=0 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "vm-test: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
cache=$(readlink -m "${VM_TEST_CACHE:-$REPO/build/vm-cache}")
die() { echo "vm-test: $*" >&2; exit 2; }

# What differs between the two machines. nor: whether the kernel has mtdram (the NOR
# device, the NOR board's update).
case $arch in
amd64)
    preset=recorder deps=--vm nor=1
    kernel_meta=linux-image-amd64 busybox_package=busybox-static
    multiarch=x86_64-linux-gnu
    qemu=(qemu-system-x86_64 -machine pc) console=ttyS0
    ;;
armhf)
    preset=recorder-armhf deps=--vm-armhf nor=0
    kernel_meta=linux-image-armmp:armhf busybox_package=busybox-static:armhf
    multiarch=arm-linux-gnueabihf
    # Without highmem the PCI host's configuration space sits below 4 GiB, where a
    # kernel without LPAE can claim it.
    machine=virt,highmem=off
    qemu=(qemu-system-arm -machine "$machine" -cpu cortex-a15) console=ttyAMA0
    ;;
*) die "unknown architecture $arch (amd64 or armhf)" ;;
esac
[[ -n $build ]] || build=$REPO/build/$preset

scripts/install-deps.sh "$deps"
if ((do_build)); then
    [[ -f $build/build.ninja ]] || cmake --preset "$preset" -B "$build"
    cmake --build "$build"
fi
if ((nor)) && { ((do_build)) || [[ ! -x $build3/bin/update ]]; }; then
    [[ -f $build3/build.ninja ]] || cmake --preset recorder-key3 -B "$build3"
    cmake --build "$build3" --target update
fi
[[ -s $build/device_tests.txt ]] || die "$build has no device tests (a recorder build with GoogleTest)"
mapfile -t device_tests <"$build/device_tests.txt"
boardinfo=$REPO/build/sim/sim-tools/boardinfo
if [[ ! -x $boardinfo || ! -x build/sim/bin/mkpackage ]]; then
    [[ -f build/sim/build.ninja ]] || cmake --preset sim
    cmake --build --preset sim --target sim_boardinfo mkpackage
fi

# read_layout KEY: board KEY's devices /dev/mtd0... (sim/boards/keyKEY.conf names the
# partition-table entry of each) in devices[], and each entry's offset and size as the
# tool's own layout tables give them, in offset_of[NAME] and size_of[NAME]; the erase
# size in $erase, the chip's size in $chip_size.
declare -A offset_of=() size_of=()
read_layout() {
    local conf=sim/boards/key$1.conf layout name offset size erasesize
    read -r -a devices <<<"$(sed -n 's/^mtd=//p' "$conf")"
    layout=$("$boardinfo" --key "$1")
    offset_of=() size_of=()
    while read -r _ _ name offset size erasesize _; do
        [[ -n ${offset_of[$name]+set} ]] && continue
        offset_of[$name]=$((offset)) size_of[$name]=$((size)) erase=$((erasesize))
    done < <(awk '$1 == "part"' <<<"$layout")
    [[ ${devices[0]:-} == chip && -n ${size_of[chip]+set} ]] || die "$conf: /dev/mtd0 is not the chip"
    chip_size=${size_of[chip]}
}

# --- The board's NAND as nandsim partitions ------------------------------------------
# The recorder's devices /dev/mtd1... with the sizes and offsets of the tool's own
# layout, in flash order, and a filler partition for every gap, so that each sits at
# its own offset.
BAD_BLOCKS=(4:60 5:7 6:3)  # device:block, bad in the VM's NAND
CONTRACT_DEVICE=6          # the contract table's NAND: 64 blocks, its block 3 bad
NOR_NUMBER=12              # mtdram's node, a number the board does not use
# The contract table's partition of mtdram, "NUMBER:OFFSET:SIZE" (its rows expect it there).
NOR_WINDOW=13:$((1 << 20)):$((1 << 20))
read_layout 7
writesize=$(sed -n 's/^writesize=//p' sim/boards/key7.conf)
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
nand_erase=$erase

# --- The NOR board's chip: mtdram of its size, its partitions added in the VM --------
# Every device /dev/mtd1... of key 3 as "NUMBER:OFFSET:SIZE".
mtdram_args="" nor_partitions=() nor_chip_size="" nor_erase=""
declare -A nor_offset=()
if ((nor)); then
    mtdram_args="total_size=4096 erase_size=64"
    read_layout 3
    ((erase == 64 << 10 && chip_size % erase == 0)) || die "key 3 is expected to be NOR with 64 KiB blocks"
    for i in "${!devices[@]}"; do
        ((i > 0)) || continue
        [[ -n ${offset_of[${devices[i]}]+set} ]] || die "key 3 has no partition ${devices[i]}"
        nor_partitions+=("$i:${offset_of[${devices[i]}]}:${size_of[${devices[i]}]}")
        nor_offset[$i]=${offset_of[${devices[i]}]}
    done
    nor_chip_size=$chip_size nor_erase=$erase
fi

# --- Kernel, busybox and initramfs ------------------------------------------------------
# Package lists go stale: one apt-get update, then once more (under the machine's apt
# lock, which other installs on it take too).
lists_updated=0
update_lists() { ((lists_updated)) || { flock /tmp/apt.lock apt-get update >/dev/null && lists_updated=1; }; }
apt_download() {
    (cd "$1" && apt-get download "$2" >/dev/null 2>&1) ||
        { update_lists && (cd "$1" && apt-get download "$2" >/dev/null); }
}
# The kernel package the meta package names now, with its architecture when foreign.
kernel_package() {
    apt-cache depends "$kernel_meta" 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}'
}
kpkg=$(kernel_package)
[[ -n $kpkg ]] || { update_lists && kpkg=$(kernel_package); }
[[ -n $kpkg ]] || die "no $kernel_meta in the package lists"
kver=${kpkg#linux-image-}
kver=${kver%%:*}
k=$cache/$kver
# What QEMU boots: the ELF vmlinux on x86-64, the zImage itself on ARM.
case $arch in
amd64) kimage=$k/vmlinux ;;
armhf) kimage=$k/zImage ;;
esac
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [[ ! -f $kimage ]]; then
    rm -rf "$k"
    mkdir -p "$k"
    apt_download "$k" "$kpkg" || die "cannot download $kpkg"
    dpkg-deb -x "$k"/*.deb "$k/root"
    rm -f "$k"/*.deb
    depmod -b "$k/root" "$kver"
fi
if [[ $arch == armhf && ! -f $kimage ]]; then
    cp "$k/root/boot/vmlinuz-$kver" "$kimage.part"
    mv "$kimage.part" "$kimage"
elif [[ ! -f $kimage ]]; then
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
# fetch_busybox PACKAGE: $cache/PACKAGE/bin/busybox, taken from its package without
# installing it (a directory per architecture).
fetch_busybox() {
    local d=$cache/${1%:"$(dpkg --print-architecture)"}
    d=${d/:/-}
    if [[ ! -x $d/bin/busybox ]]; then
        rm -rf "$d"
        mkdir -p "$d"
        apt_download "$d" "$1" || die "cannot download $1"
        dpkg-deb -x "$d"/*.deb "$d"
        rm -f "$d"/*.deb
    fi
    busybox_dir=$d
}
# The initramfs's static busybox, and the dynamic one the recorder's root runs (the
# static one runs its own applets ahead of the recorder's programs): the host's own on
# amd64, Debian's armhf package on ARM.
fetch_busybox "$busybox_package"
static_busybox=$busybox_dir/bin/busybox
if [[ $arch == amd64 ]]; then
    recorder_busybox=/usr/bin/busybox
else
    fetch_busybox busybox:armhf
    recorder_busybox=$busybox_dir/bin/busybox
fi
r=$k/initramfs.root
# The MTD drivers, loop (the eMMC partition contract's block devices), the host's
# shares, and the package disk (virtio, ext2 through ext4, which needs a crc32c it names
# only as a soft dependency).
MODULES=(nandsim loop 9p 9pnet_virtio virtio_pci virtio_blk crc32c_generic ext4)
((nor)) && MODULES+=(mtdram)
if [[ ! -f $k/initramfs.cpio || scripts/vm/init -nt $k/initramfs.cpio ||
    $(cat "$k/initramfs.modules" 2>/dev/null) != "${MODULES[*]}" ]]; then
    rm -rf "$r"
    mkdir -p "$r"/{bin,proc,sys,dev,tmp,host,usr,lib} "$r/lib/modules/$kver"
    # The dynamic programs' loader and libraries, from the host's /usr.
    ln -s ../usr/lib/$multiarch "$r/lib/$multiarch"
    case $arch in
    amd64) ln -s usr/lib64 "$r/lib64" ;;
    armhf) ln -s ../usr/lib/ld-linux-armhf.so.3 "$r/lib/ld-linux-armhf.so.3" ;;
    esac
    cp "$static_busybox" "$r/bin/"
    cp scripts/vm/init "$r/init"
    for m in "${MODULES[@]}"; do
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
    echo "${MODULES[*]}" >"$k/initramfs.modules"
fi
flock -u 9

# --- One run ------------------------------------------------------------------------------
share=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$share"' EXIT
mkdir -p "$share/bin"
helpers=(update)
((nor)) && helpers+=(vm_add_partition)
for t in "${device_tests[@]}" "${helpers[@]}"; do
    cp "$build/bin/$t" "$share/bin/" || die "$build/bin/$t is missing (build it first)"
done
cp scripts/vm/device-tests.sh scripts/vm/device-update.sh scripts/vm/device-update-nor.sh \
    scripts/vm/recorder-root.sh scripts/vm/mtd-nodes.sh "$share/"

# --- The whole updates: a recorder's root, the device's writers and a package ----------
# recorder_root KEY TOOL: $share/keyKEY/root from a fresh simulated recorder of board KEY
# (its pseudo-files, version file and device capabilities; nothing runs there), with the
# recorder's busybox wrapper over the machine's dynamic busybox, TOOL (a device build's
# tool) and the device build's writer programs; the VM adds the kernel's MTD nodes.
recorder_root() {
    local root=$share/key$1/root scratch
    mkdir -p "$root/usr/bin" "$root/usr/sbin" "$share/key$1/images"
    scratch=$(mktemp -d /dev/shm/vm-test-rec.XXXXXX)
    rmdir "$scratch"
    sim/recorder new "$scratch" --board-key "$1" >/dev/null
    tar -C "$scratch" -cf - proc etc program var | tar -C "$root" -xf -
    sim/recorder rm "$scratch"
    cp -a sim/skel/bin "$root/"
    rm -f "$root/bin/busybox"
    cp sim/skel/bin/busybox "$root/bin/busybox"
    cp "$recorder_busybox" "$root/bin/busybox.real"
    cp "$2" "$root/usr/bin/update"
    for t in nandwrite nandwrite_mboot; do cp "$build/device-tools/$t" "$root/usr/sbin/"; done
    for t in mt loadtools; do cp "$build/device-tools/$t" "$root/usr/bin/"; done
}
# make_images KEY SPEC...: a random image for each SPEC (device:image:position:bytes) in
# $share/keyKEY/images; mkpackage's --image words for them in pkg_args (at FLASH_OF[device]
# when FLASH_OF is set).
make_images() {
    local key=$1 spec dev name pos bytes flash
    shift
    pkg_args=()
    for spec in "$@"; do
        IFS=: read -r dev name pos bytes <<<"$spec"
        head -c "$bytes" /dev/urandom >"$share/key$key/images/$name"
        flash=${FLASH_OF[$dev]:-0}
        pkg_args+=(--image "$pos=$share/key$key/images/$name,name=$name.img,flash=$flash")
    done
}
# env_blocks DIR BLOCK [SUFFIX:CRC_SIZE]...: the factory environment copies env.main and
# env.backup (BLOCK bytes, the CRC over all but its own 4 bytes) in DIR, and for each
# SUFFIX the same data with the CRC over CRC_SIZE bytes.
env_blocks() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
directory, size = sys.argv[1], int(sys.argv[2], 0)
variants = [("", size)] + [(w.split(":")[0], int(w.split(":")[1], 0)) for w in sys.argv[3:]]
for name, text in (("main", b"bootcmd=run main\0"), ("backup", b"bootcmd=run backup\0")):
    block = bytearray(b"\0" * size)
    block[4:4 + len(text)] = text
    for suffix, crc_size in variants:
        struct.pack_into("<I", block, 0, zlib.crc32(bytes(block[4:crc_size])))
        open(f"{directory}/env.{name}{suffix}", "wb").write(block)
PY
}
# The package disk: a directory per board, as on a USB stick.
usb=$share/usb
mkdir -p "$usb/key7"
newer=(--inner KXLPV720R006 --pub B1022P16L03C00107 --board HI3536_NVR)

# The NAND board: the program and ActiveX images cross their bad blocks. The factory
# environment copies (CRC over 512 KiB) and what the boot loader run must make of them
# (the same data, the CRC over 128 KiB).
recorder_root 7 "$build/bin/update"
UPDATE_IMAGES=(4:kernel:3:300000 5:program:4:1300000 6:activex:5:700000
    10:slave-kernel:12:200000 11:slave-program:13:250000)
declare -A FLASH_OF=()
make_images 7 "${UPDATE_IMAGES[@]}"
env_blocks "$share/key7" 0x80000 .after:0x20000
cp "$share"/key7/env.{main,backup} "$usb/key7/"
build/sim/bin/mkpackage -o "$usb/key7/Program.bin" "${newer[@]}" "${pkg_args[@]}" \
    --image "8=$build/bin/update,name=update" >/dev/null

# The NOR board: each image at its partition's flash offset, written through the whole
# chip; its environment copies are one 64 KiB block each, valid as they are.
NOR_IMAGES=() update_runs=device-update
if ((nor)); then
    update_runs+=" device-update-nor"
    mkdir -p "$usb/key3"
    recorder_root 3 "$build3/bin/update"
    NOR_IMAGES=(4:kernel:3:330000 5:program:4:1200000 6:activex:5:650000
        10:slave-kernel:12:210000 11:slave-program:13:260000)
    FLASH_OF=()
    for i in "${!nor_offset[@]}"; do FLASH_OF[$i]=${nor_offset[$i]}; done
    make_images 3 "${NOR_IMAGES[@]}"
    env_blocks "$share/key3" "$nor_erase"
    cp "$share"/key3/env.{main,backup} "$usb/key3/"
    build/sim/bin/mkpackage -o "$usb/key3/Program.bin" --board-key 3 "${newer[@]}" "${pkg_args[@]}" \
        --image "8=$build3/bin/update,name=update" >/dev/null
fi

# An ext2 file system of the disk directory, made without mounting it; the VM sees it
# as /dev/vda.
mke2fs -q -t ext2 -L usb -d "$usb" -F "$share/usb.img" "$(($(du -sk "$usb" | cut -f1) * 5 / 4 + 1024))k"
rm -rf "$usb"
{
    echo "NANDSIM_ARGS='$nandsim_args'"
    echo "MTDRAM_ARGS='$mtdram_args'"
    echo "PARTITION_MAP='$(IFS=,; echo "${map[*]}")'"
    echo "NOR_NUMBER=$( ((nor)) && echo "$NOR_NUMBER")"
    echo "NOR_WINDOW=$( ((nor)) && echo "$NOR_WINDOW")"
    echo "UPDATE_RUNS='$update_runs'"
    echo "CONTRACT_NAND=/dev/mtd$CONTRACT_DEVICE"
    echo "BAD_BLOCKS='${BAD_BLOCKS[*]}'"
    echo "UPDATE_IMAGES='${UPDATE_IMAGES[*]}'"
    echo "ERASE_SIZE=$nand_erase"
    echo "NOR_CHIP_SIZE=$nor_chip_size"
    echo "NOR_ERASE_SIZE=$nor_erase"
    echo "NOR_PARTITIONS='${nor_partitions[*]}'"
    echo "NOR_IMAGES='${NOR_IMAGES[*]}'"
} >"$share/vm.conf"
echo "vm-test: $arch kernel $kver, nandsim $nandsim_args"
start=$SECONDS
timeout "${VM_TEST_TIMEOUT:-600}" "${qemu[@]}" -accel tcg -m 512 -smp 1 \
    -nodefaults -no-user-config -nographic -serial stdio -no-reboot \
    -kernel "$kimage" -initrd "$k/initramfs.cpio" \
    -nic none -drive "file=$share/usb.img,format=raw,if=virtio,readonly=on" \
    -append "console=$console quiet loglevel=3 panic=-1 cryptomgr.notests vmtest.share=9p vmtest.usr=1 vmtest.disk=/dev/vda vmtest.script=/host/device-tests.sh" \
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
