#!/bin/bash
# Makes the packages of the simulator build and of the device build and checks what they
# hold: the Debian package of the host tools (mkpackage, pkginfo, their man pages; lintian
# without errors where lintian is installed), the device build's root file system tarball
# (usr/bin/update, its applet links, /etc/update/trusted-keys/), and what
# `cmake --install` of the simulator build puts where. Both builds must be configured.
#
#   scripts/check-packages.sh [SIM_BUILD [DEVICE_BUILD]]   (default build/sim build/recorder)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
case ${1:-} in -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
sim=${1:-build/sim}
device=${2:-build/recorder}
for b in "$sim" "$device"; do
    [[ -f $b/CMakeCache.txt ]] || { echo "check-packages: $b is not configured (cmake --preset ...)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "check-packages: $*" >&2; failed=1; }
# LIST EXPECTED: each expected line must be in the listing file, and no other line.
same_list() {
    local what=$1 got=$2 want=$3
    if ! diff -u <(sort "$want") <(sort "$got") >"$work/diff"; then
        fail "$what differs from what it should hold:"
        cat "$work/diff" >&2
    fi
}

rm -rf "$sim/packages" "$device/packages"
cmake --build "$sim" --target package >"$work/sim.log" 2>&1 || { cat "$work/sim.log" >&2; exit 1; }
cmake --build "$device" --target package >"$work/device.log" 2>&1 || { cat "$work/device.log" >&2; exit 1; }

debs=("$sim"/packages/*.deb)
[[ -f ${debs[0]} ]] || { echo "check-packages: no .deb in $sim/packages" >&2; exit 1; }
dpkg-deb -c "${debs[0]}" | awk '{ print $6 }' | sed 's|^\./||; /\/$/d' >"$work/deb.got"
printf '%s\n' usr/bin/mkpackage usr/bin/pkginfo usr/share/man/man1/mkpackage.1.gz \
    usr/share/man/man1/pkginfo.1.gz usr/share/doc/update-package-tools/copyright \
    usr/share/doc/update-package-tools/changelog.gz >"$work/deb.want"
same_list "${debs[0]}" "$work/deb.got" "$work/deb.want"
# The packaged programs run on their own (host programs; they touch no device).
dpkg-deb -x "${debs[0]}" "$work/deb"
"$work/deb/usr/bin/mkpackage" --help >/dev/null || fail "the packaged mkpackage --help failed"
"$work/deb/usr/bin/pkginfo" --help >/dev/null || fail "the packaged pkginfo --help failed"
zcat "$work/deb/usr/share/man/man1/pkginfo.1.gz" >"$work/pkginfo.1"
grep -q '^\.TH "\{0,1\}PKGINFO' "$work/pkginfo.1" ||
    fail "pkginfo.1.gz is not pkginfo's man page"
if command -v lintian >/dev/null; then
    lintian "${debs[0]}" >"$work/lintian" 2>&1 || true
    if grep '^E:' "$work/lintian" >&2; then
        fail "lintian finds errors in ${debs[0]}"
    fi
else
    echo "check-packages: lintian is not installed; the Debian package is not linted" >&2
fi

tars=("$device"/packages/*.tar.gz)
[[ -f ${tars[0]} ]] || { echo "check-packages: no tarball in $device/packages" >&2; exit 1; }
tar -tvzf "${tars[0]}" >"$work/tar.list"
awk '{ l = $6; for (i = 7; i <= NF; i++) l = l " " $i; print substr($1, 1, 1) " " l }' "$work/tar.list" |
    sed 's|^\(.\) \./|\1 |; s|/$||' >"$work/tar.got"
printf '%s\n' 'd etc' 'd etc/update' 'd etc/update/trusted-keys' 'd usr' 'd usr/bin' \
    '- usr/bin/update' 'l usr/bin/flashcp -> update' 'l usr/bin/flash_eraseall -> update' >"$work/tar.want"
same_list "${tars[0]}" "$work/tar.got" "$work/tar.want"
grep -q '^-rwxr-xr-x .* usr/bin/update$' "$work/tar.list" || fail "usr/bin/update is not executable in ${tars[0]}"

# The simulator build's install: the tools, and every man page under a name that cannot
# clash with another program's.
cmake --install "$sim" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sed 's|^\./||') >"$work/install.got"
printf '%s\n' bin/mkpackage bin/pkginfo share/doc/update-package-tools/copyright \
    share/doc/update-package-tools/changelog.gz >"$work/install.want"
for page in update flashcp flash_eraseall mkpackage pkginfo update-sim-recorder update-sim-fleet; do
    echo "share/man/man1/$page.1.gz" >>"$work/install.want"
done
same_list "cmake --install $sim" "$work/install.got" "$work/install.want"

if ((failed)); then
    exit 1
fi
echo "check-packages: ${debs[0]##*/} and ${tars[0]##*/} hold what they should"
