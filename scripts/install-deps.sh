#!/bin/bash
# Installs the Debian packages that the build, the simulated recorder and the tests
# need. Does nothing when they are all installed already (--force: ask apt anyway).
# Package scripts are not allowed to start daemons: the test servers (tftpd, ftp,
# lighttpd) run only inside private network namespaces, started by the tests.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config clang-format git
    libcurl4-openssl-dev libmxml-dev zlib1g-dev linux-libc-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    bubblewrap busybox tftpd-hpa python3 python3-pyftpdlib lighttpd
    iproute2 util-linux procps unzip zip ca-certificates curl shellcheck
)
DAEMONS=(in.tftpd lighttpd)

force=0
case ${1:-} in
--force) force=1 ;;
"") ;;
-h | --help)
    echo "usage: scripts/install-deps.sh [--force]"
    echo "Installs with apt-get what is missing of: ${PACKAGES[*]}"
    exit 0
    ;;
*) echo "install-deps: unknown argument $1" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    # One line per installed architecture (a foreign one may be there too).
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx "install ok installed" ||
        missing+=("$p")
done
if ((!force && ${#missing[@]} == 0)); then
    echo "install-deps: all packages are installed"
    exit 0
fi

if [[ $(id -u) != 0 ]]; then
    echo "install-deps: needs root (missing: ${missing[*]})" >&2
    exit 1
fi

# Daemons running before the install are someone else's: leave them alone.
declare -A was_running=()
for d in "${DAEMONS[@]}"; do
    pgrep -x "$d" >/dev/null 2>&1 && was_running[$d]=1
done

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
apt-get update
apt-get install -y --no-install-recommends "${PACKAGES[@]}" </dev/null

# A package script that started its daemon anyway (a system without invoke-rc.d
# policy support): stop it through its own service script.
for d in "${DAEMONS[@]}"; do
    [[ -n ${was_running[$d]:-} ]] && continue
    if pgrep -x "$d" >/dev/null 2>&1; then
        case $d in
        in.tftpd) service=tftpd-hpa ;;
        *) service=$d ;;
        esac
        echo "install-deps: stopping $service, started by its package" >&2
        if [[ -x /etc/init.d/$service ]]; then
            /etc/init.d/"$service" stop || true
        fi
        pgrep -x "$d" >/dev/null 2>&1 && echo "install-deps: warning: $d still runs" >&2
    fi
done
echo "install-deps: done"
