#!/bin/bash
# sim/recorder violations DIR: devices that were asked to program unerased flash.

# Prints "DEVICE refused_writes=N" for every flash-model device of the recorder that
# refused a write of unerased flash; status 1 when one did.
list_violations() {
    local dir=$1 tool line out
    local -a images
    recorder_build "$dir"
    tool=$REPLY/sim-tools/flashstat
    [[ -x $tool ]] || die "$tool is missing"
    mapfile -d '' images < <(find "$dir/dev" "$dir/tmp" "$dir/var" -xdev -name '*.geom' -print0 2>/dev/null)
    ((${#images[@]})) || return 0
    out=$("$tool" --refused "${images[@]%.geom}" 2>/dev/null) || true
    [[ -n $out ]] || return 0
    while IFS= read -r line; do
        echo "${line#"$dir"}"
    done <<<"$out"
    return 1
}

cmd_violations() {
    [[ ${1:-} == -h || ${1:-} == --help ]] && { echo "usage: sim/recorder violations DIR"; exit 0; }
    [[ $# == 1 ]] || die "usage: sim/recorder violations DIR"
    is_recorder "$1" || die "$1 is not a recorder"
    list_violations "$1"
}
