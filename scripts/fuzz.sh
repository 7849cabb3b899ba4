#!/bin/bash
# Runs the libFuzzer harnesses of fuzz/ (the `fuzz` preset: clang with AddressSanitizer
# and UndefinedBehaviorSanitizer, every finding fatal), each in a fresh simulated
# recorder of its own, since the parsers read and write the recorder's paths.
#
#   scripts/fuzz.sh --quick            each harness about 20 s (CI)
#   scripts/fuzz.sh --long HOURS       each harness HOURS hours (fractions allowed)
#   options: --jobs N (harnesses at once; default 2), --only NAME (one harness)
#
# Corpora grow in build/fuzz-work/NAME/corpus and are kept between runs; a finding is
# saved there as crash-*, leak-* or timeout-* and ends the script with status 1. Seeds
# come from fuzz/make-seeds.sh. Replay one input: the harness with the file as its
# argument, inside a recorder (sim/recorder run DIR --ro-bind build/fuzz/bin /fuzz/bin
# -- /fuzz/bin/NAME_fuzz FILE).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
exec </dev/null

seconds="" jobs=2 only=""
while (($#)); do
    case $1 in
    --quick) seconds=20 ;;
    --long)
        [[ ${2:-} =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "fuzz: --long needs HOURS" >&2; exit 2; }
        seconds=$(awk -v h="$2" 'BEGIN { printf "%d", h * 3600 }')
        shift
        ;;
    --jobs) jobs=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[[ -n $seconds ]] || { echo "usage: scripts/fuzz.sh --quick | --long HOURS [--jobs N] [--only NAME]" >&2; exit 2; }

# The recorders come from the simulator build; the harnesses from one clang build.
[[ -f build/sim/build.ninja ]] || cmake --preset sim
cmake --build --preset sim
[[ -f build/fuzz/build.ninja ]] || cmake --preset fuzz
cmake --build --preset fuzz

work=$PWD/build/fuzz-work
mkdir -p "$work"
seeds=$(mktemp -d /dev/shm/fuzz-seeds.XXXXXX)
trap 'rm -rf "$seeds"' EXIT
fuzz/make-seeds.sh "$seeds" build/sim

names=()
for bin in build/fuzz/bin/*_fuzz; do
    name=$(basename "$bin" _fuzz)
    [[ -z $only || $only == "$name" ]] && names+=("$name")
done
((${#names[@]})) || { echo "fuzz: no harness ${only}" >&2; exit 2; }

# One harness in its own recorder; its report goes to WORK/NAME/log.
run_one() {
    local name=$1 dir=$work/$1 rec
    rm -rf "$dir/seeds"
    mkdir -p "$dir/corpus" "$dir/seeds"
    cp "$seeds/$name"/* "$dir/seeds/" 2>/dev/null || true
    rec=$(mktemp -d "/dev/shm/fuzz-rec.$name.XXXXXX")
    sim/recorder new "$rec" --no-build --bind-build >/dev/null
    local status=0
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=/fuzz/src/lsan.supp \
        sim/recorder run "$rec" --ro-bind "$PWD/build/fuzz/bin" /fuzz/bin --ro-bind "$PWD/fuzz" /fuzz/src \
        --bind "$dir" /fuzz/work -- \
        "/fuzz/bin/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix=/fuzz/work/ /fuzz/work/corpus /fuzz/work/seeds \
        >"$dir/log" 2>&1 || status=$?
    sim/recorder rm "$rec" >/dev/null 2>&1 || true
    return "$status"
}

declare -A pid_of=()
failed=()
wait_one() {
    local done_pid name
    wait -n -p done_pid && status=0 || status=$?
    for name in "${!pid_of[@]}"; do
        [[ ${pid_of[$name]} == "$done_pid" ]] || continue
        unset "pid_of[$name]"
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log" | tail -1)
        if ((status == 0)); then
            printf 'fuzz: %-16s ok, %s runs\n' "$name" "${runs:-?}"
        else
            printf 'fuzz: %-16s FAILED (status %s), see %s\n' "$name" "$status" "$work/$name/log"
            grep -E 'ERROR|model mismatch|SUMMARY|Test unit written' "$work/$name/log" | head -8 || true
            failed+=("$name")
        fi
    done
}
for name in "${names[@]}"; do
    while ((${#pid_of[@]} >= jobs)); do wait_one; done
    run_one "$name" &
    pid_of[$name]=$!
done
while ((${#pid_of[@]})); do wait_one; done

if ((${#failed[@]})); then
    echo "fuzz: ${#failed[@]} of ${#names[@]} harnesses found something: ${failed[*]}"
    exit 1
fi
echo "fuzz: ${#names[@]} harnesses, no finding"
