#!/bin/sh
# Sourced inside the test VM. mtd_nodes NUMBER_OF: gives the kernel's MTD devices the
# recorder's numbers. Every numbered node goes first; then /dev/mtdK and /dev/mtdKro are
# made for each device whose name the function NUMBER_OF prints K for (nothing: no node).
mtd_nodes() {
    rm -f /dev/mtd[0-9]* /dev/mtdblock[0-9]*
    for d in /sys/class/mtd/mtd*; do
        case $d in *ro) continue ;; esac
        name=$(cat "$d/name")
        number=$("$1" "$name")
        [ -n "$number" ] || continue
        minor=$(cut -d: -f2 "$d/dev")
        mknod "/dev/mtd$number" c 90 "$minor"
        mknod "/dev/mtd${number}ro" c 90 $((minor + 1))
        echo "vm: /dev/mtd$number is $name ($(cat "$d/size") bytes)"
    done
}
