#!/bin/bash
# sim/recorder calls DIR: the simulated programs' call log.

cmd_calls() {
    [[ ${1:-} == -h || ${1:-} == --help ]] && { echo "usage: sim/recorder calls DIR"; exit 0; }
    [[ $# == 1 ]] || die "usage: sim/recorder calls DIR"
    is_recorder "$1" || die "$1 is not a recorder"
    cat "$1/.sim/calls.log"
}
