#!/bin/bash
# sim/recorder rm DIR...: removes recorders (only directories holding .sim/).

cmd_rm() {
    [[ ${1:-} == -h || ${1:-} == --help ]] && { echo "usage: sim/recorder rm DIR..."; exit 0; }
    [[ $# -ge 1 ]] || die "usage: sim/recorder rm DIR..."
    local d
    for d in "$@"; do
        [[ -e $d ]] || continue
        rm_tree "$d"
    done
}
