#!/bin/bash
# Installs the Debian packages that the build, the simulated recorder and the tests
# need. Does nothing when they are all installed already (--force: ask apt anyway).
# Package scripts are not allowed to start daemons: the test servers (tftpd, ftp,
# lighttpd) run only inside private network namespaces, started by the tests.
# --armhf adds the armhf cross toolchain, the armhf libraries (Debian multiarch) and
# qemu-user; --arm64 the arm64 cross toolchain, the arm64 GoogleTest and qemu-user (the
# package checksum's arm64 checks); --vm adds what scripts/vm-test.sh needs, --vm-armhf
# what its armhf tier (--arch armhf) needs beside the --armhf group; --fleet
# what sim/fleet needs (nftables for loss and cuts, vde_switch and wirefilter for
# delay, nginx as the caching proxy, ethtool to turn off segmentation offloads so that
# loss hits each frame, ping for the round trip); --all every group. qemu-user's binfmt
# registrations (qemu-user-binfmt, a recommendation) are never installed: the armhf
# tier names its emulator explicitly and leaves the host kernel as it is.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config clang-format git
    clang libclang-rt-14-dev
    libcurl4-openssl-dev libssl-dev openssl libmxml-dev zlib1g-dev linux-libc-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    bubblewrap busybox tftpd-hpa python3 python3-pyftpdlib lighttpd
    # The eMMC recorder's partition windows are a FUSE file system.
    libfuse3-dev
    iproute2 util-linux procps unzip zip ca-certificates curl shellcheck
    python3-docutils man-db groff-base
    # The host tools' Debian package is linted; fw_printenv reads the boot environment
    # copies the tests rewrite, as a reader that is not the tool's own.
    lintian libubootenv-tool
)
ARMHF_PACKAGES=(
    crossbuild-essential-armhf qemu-user
    libc6:armhf libstdc++6:armhf libgcc-s1:armhf
    libcurl4-openssl-dev:armhf libssl-dev:armhf libmxml-dev:armhf zlib1g-dev:armhf
    libgtest-dev:armhf libgmock-dev:armhf
)
ARM64_PACKAGES=(crossbuild-essential-arm64 qemu-user libgtest-dev:arm64)
VM_PACKAGES=(qemu-system-x86 kmod cpio xz-utils e2fsprogs)
VM_ARMHF_PACKAGES=(qemu-system-arm kmod cpio e2fsprogs)
FLEET_PACKAGES=(nftables vde-switch vde-wirefilter nginx ethtool iputils-ping)
DAEMONS=(in.tftpd lighttpd nginx)

force=0
foreign=()
for arg in "$@"; do
    case $arg in
    --force) force=1 ;;
    --armhf) foreign+=(armhf) ;;
    --arm64) foreign+=(arm64) ;;
    --vm) PACKAGES+=("${VM_PACKAGES[@]}") ;;
    --vm-armhf) foreign+=(armhf); PACKAGES+=("${VM_ARMHF_PACKAGES[@]}") ;;
    --fleet) PACKAGES+=("${FLEET_PACKAGES[@]}") ;;
    --all)
        foreign+=(armhf arm64)
        PACKAGES+=("${VM_PACKAGES[@]}" "${VM_ARMHF_PACKAGES[@]}" "${FLEET_PACKAGES[@]}")
        ;;
    -h | --help)
        echo "usage: scripts/install-deps.sh [--armhf] [--arm64] [--vm] [--vm-armhf] [--fleet] [--all] [--force]"
        echo "Installs with apt-get what is missing of: ${PACKAGES[*]}"
        echo "--armhf: ${ARMHF_PACKAGES[*]}"
        echo "--arm64: ${ARM64_PACKAGES[*]}"
        echo "--vm: ${VM_PACKAGES[*]}"
        echo "--vm-armhf: --armhf and ${VM_ARMHF_PACKAGES[*]}"
        echo "--fleet: ${FLEET_PACKAGES[*]}"
        exit 0
        ;;
    *) echo "install-deps: unknown argument $arg" >&2; exit 2 ;;
    esac
done
for arch in "${foreign[@]}"; do
    case $arch in
    armhf) PACKAGES+=("${ARMHF_PACKAGES[@]}") ;;
    arm64) PACKAGES+=("${ARM64_PACKAGES[@]}") ;;
    esac
done

# A name without an architecture means the host's (or an architecture-independent)
# package: with foreign libraries beside them, dpkg answers for both.
native=$(dpkg --print-architecture)
installed() {
    local name=${1%%:*} arch=${1#*:}
    [[ $1 == *:* ]] || arch=""
    local a b c pkg_arch
    while read -r a b c pkg_arch; do
        [[ "$a $b $c" == "install ok installed" ]] || continue
        if [[ -n $arch ]]; then
            [[ $pkg_arch == "$arch" ]] && return 0
        elif [[ $pkg_arch == "$native" || $pkg_arch == all ]]; then
            return 0
        fi
    done < <(dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null || true)
    return 1
}
missing=()
for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
done
if ((!force && ${#missing[@]} == 0)); then
    echo "install-deps: all packages are installed"
    exit 0
fi

if [[ $(id -u) != 0 ]]; then
    echo "install-deps: needs root (missing: ${missing[*]})" >&2
    exit 1
fi

# The PIDs of the processes called $1 in this machine's own pid, network and mount
# namespaces. A test server of another run lives in namespaces of its own and is none of
# the packages' doing. /proc only: procps may be among the packages still to install.
self_ns=""
for ns in pid net mnt; do
    self_ns+=" $(readlink /proc/self/ns/$ns)"
done
own_pids() {
    local dir comm ns here
    for dir in /proc/[0-9]*; do
        { read -r comm <"$dir/comm"; } 2>/dev/null || continue
        [[ $comm == "$1" ]] || continue
        here=""
        for ns in pid net mnt; do
            here+=" $(readlink "$dir/ns/$ns" 2>/dev/null)"
        done
        [[ $here == "$self_ns" ]] && echo "${dir#/proc/}"
    done
    return 0
}

# Daemons running before the install are someone else's: leave them alone.
declare -A was_running=()
for d in "${DAEMONS[@]}"; do
    for pid in $(own_pids "$d"); do
        was_running[$pid]=1
    done
done
# The PIDs of $1 that the install started.
started_pids() {
    local pid
    for pid in $(own_pids "$1"); do
        [[ -n ${was_running[$pid]:-} ]] || echo "$pid"
    done
}

# Forbid service starts while packages are configured (policy-rc.d answering 101).
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    own_policy=1
fi
cleanup() { if ((own_policy)); then rm -f "$policy"; fi; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
for arch in "${foreign[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        dpkg --add-architecture "$arch"
    fi
done
apt-get update
apt-get install -y --no-install-recommends "${PACKAGES[@]}" </dev/null

# A package script that started its daemon anyway (a system without invoke-rc.d
# policy support): stop it through its own service script.
for d in "${DAEMONS[@]}"; do
    [[ -n $(started_pids "$d") ]] || continue
    case $d in
    in.tftpd) service=tftpd-hpa ;;
    *) service=$d ;;
    esac
    echo "install-deps: stopping $service, started by its package" >&2
    if [[ -x /etc/init.d/$service ]]; then
        /etc/init.d/"$service" stop || true
    fi
    pids=$(started_pids "$d")
    [[ -z $pids ]] || echo "install-deps: warning: $d still runs (pid ${pids//$'\n'/ })" >&2
done
echo "install-deps: done"
