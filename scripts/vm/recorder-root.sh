#!/bin/sh
# Sourced by the VM's whole-update runs. make_root BOARD assembles a recorder's root in
# $R from /host/BOARD/root (the board's pseudo-files as plain files from a fresh
# simulated recorder, Debian's dynamic busybox, the device build of the tool and of the
# writers), with the VM's /dev, Debian's libraries, a real procfs beside the pseudo-files,
# and the package disk (the file system the host made, vmtest.disk on the kernel's
# command line) mounted read-only at /mnt/usb, as the recorder's USB stick. run_update
# runs the tool there.
fail() { echo "vm: update: $*"; exit 1; }

make_root() {
    R=/tmp/recorder.$1
    mkdir -p "$R"
    cp -a "/host/$1/root/." "$R/"
    mkdir -p "$R/dev" "$R/tmp" "$R/usr/lib" "$R/usr/lib64" "$R/mnt/usb" "$R/root" "$R/.sim" \
        "$R/var/log" "$R/var/runtime/log" "$R/proc/.kernel"
    ln -s usr/lib "$R/lib"
    ln -s usr/lib64 "$R/lib64"
    mount --bind /dev "$R/dev"
    mount --bind /usr/lib "$R/usr/lib"
    mount --bind /usr/lib64 "$R/usr/lib64"
    # The kernel's own entries the tool reads (self, the process directories) come from a
    # real procfs beside the board's pseudo-files.
    mount -t proc proc "$R/proc/.kernel"
    ln -s .kernel/self "$R/proc/self"
    ln -s .kernel/thread-self "$R/proc/thread-self"
    for m in virtio_blk crc32c_generic ext4; do modprobe -q "$m" || fail "cannot load $m"; done
    disk=$(sed -n 's/.*vmtest\.disk=\([^ ]*\).*/\1/p' /proc/cmdline)
    waited=0
    while [ ! -b "$disk" ] && [ $waited -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
    mount -t ext2 -o ro "$disk" "$R/mnt/usb" || fail "cannot mount the package disk $disk"
}

# One run of the tool with WORDS, its output in /tmp/update.out; it ends when the tool asks
# PID 1 for the reboot (every process of the run is then ended, as a reboot would), when
# its output holds $STOP_AT (when set), or after two minutes. Fails when neither the
# reboot request nor that text came.
STOP_AT=""
run_update() {
    rm -f /tmp/vm.reboots
    began=$(date +%s)
    # Its own session, so that the "reboot" ends every process of the run by its group.
    setsid chroot "$R" /bin/env -i PATH=/bin:/sbin:/usr/bin:/usr/sbin HOME=/root LANG=C \
        /usr/bin/update "$@" </dev/null >/tmp/update.out 2>&1 &
    run=$!
    waited=0
    while [ ! -s /tmp/vm.reboots ] && [ -e "/proc/$run" ] && [ $waited -lt 240 ]; do
        [ -n "$STOP_AT" ] && grep -q "$STOP_AT" /tmp/update.out && break
        sleep 0.5
        waited=$((waited + 1))
    done
    kill -KILL -- "-$run" 2>/dev/null
    wait "$run" 2>/dev/null
    # The applets' progress lines (each step ends in a carriage return) are left out.
    tr '\r' '\n' </tmp/update.out | grep -Ev '^(Erasing|Writing|Verifying) ' | grep -v '^ *$' |
        sed 's/^/vm: update| /'
    echo "vm: update: the run took $(($(date +%s) - began)) s"
    if [ -s /tmp/vm.reboots ]; then
        echo "vm: update: the reboot request reached PID 1"
    elif [ -z "$STOP_AT" ] || ! grep -q "$STOP_AT" /tmp/update.out; then
        fail "no reboot request reached PID 1"
    fi
}

# update_all DIR: a whole "update -local DIR all", which must end in success and the
# reboot request.
update_all() {
    run_update -local "$1" all
    grep -q "update all success!" /tmp/update.out || fail "the update did not succeed"
}

