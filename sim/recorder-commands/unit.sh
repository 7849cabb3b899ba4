#!/bin/bash
# sim/recorder unit --build BUILD -- BINARY: a test binary in a throw-away recorder.
# shellcheck source=/dev/null
source "$RECORDER_COMMANDS/new.sh"
# shellcheck source=/dev/null
source "$RECORDER_COMMANDS/sandbox.sh"
# shellcheck source=/dev/null
source "$RECORDER_COMMANDS/violations.sh"

usage_unit() {
    cat <<EOF
usage: sim/recorder unit --build BUILD [--keep] [--emulator WORDS --programs HOST]
                         -- BINARY [ARGS...]

For ctest: creates a fresh recorder under /dev/shm, binds BUILD and the source
tree read-only inside at their own paths, runs BINARY with ARGS there (from the
caller's working directory when it lies inside one of them), removes the
recorder and ends with BINARY's status (143 after a reboot, as 'run').
GTEST_*, ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS and TSAN_OPTIONS pass through.

  --build BUILD          the simulator build (not rebuilt)
  --keep                 keep the recorder and print its path on stderr
  --emulator WORDS       BUILD is for another architecture: run BINARY with the
                         emulator command WORDS (e.g. "qemu-arm -L
                         /usr/arm-linux-gnueabihf"). The emulator and its
                         library root are bound read-only, and every program of
                         BUILD (bin/, sim-tools/) is replaced, at its own path,
                         by a script that runs it under the emulator;
                         RECORDER_EMULATOR inside holds WORDS
  --programs HOST        with --emulator: the host build whose update and
                         simulated programs the recorder installs and whose
                         flashinit lays out its flash
EOF
}

# A runner killed outright (a ctest timeout) cannot remove its recorder: the next
# runner removes recorders whose runner is gone. Kept recorders have no runner.
remove_orphaned_unit_recorders() {
    local d pid
    for d in /dev/shm/recorder-unit.*; do
        [[ -f $d/.sim/unit-runner ]] || continue
        read -r pid <"$d/.sim/unit-runner" || continue
        [[ $pid =~ ^[0-9]+$ && ! -d /proc/$pid ]] || continue
        rm -rf --one-file-system "$d" 2>/dev/null || true
    done
}

# A file is a program of a foreign architecture when it is an ELF file whose machine
# differs from that of this script's shell.
elf_machine() { od -An -tu2 -j18 -N2 "$1" 2>/dev/null | tr -d ' '; }

is_foreign_elf() {
    [[ -f $1 && -x $1 && $(head -c4 "$1" 2>/dev/null | od -An -c | tr -d ' ') == 177ELF ]] &&
        [[ $(elf_machine "$1") != "$(elf_machine "$BASH")" ]]
}

# Adds to RUN_EXTRA what runs BUILD's programs under the emulator WORDS: the real
# build at /.sim/target-build, and over each program a script that execs the
# emulator on the real one with the caller's argv[0] (the applets dispatch on it).
# Sets EMULATOR_ARGV for the test binary itself.
emulate_build() {
    local dir=$1 build=$2 words=$3
    local -a emu
    read -ra emu <<<"$words"
    ((${#emu[@]})) || die "--emulator needs a command"
    local emu_bin
    emu_bin=$(command -v "${emu[0]}") || die "emulator ${emu[0]} not found"
    emu_bin=$(readlink -f "$emu_bin")
    emu[0]=$emu_bin
    RUN_EXTRA+=(--ro-bind "$emu_bin" "$emu_bin")
    local i
    for ((i = 1; i + 1 < ${#emu[@]}; i++)); do
        # The recorder's own / already holds the host's /usr/lib (multiarch).
        if [[ ${emu[i]} == -L && ${emu[i + 1]} != / ]]; then
            [[ -d ${emu[i + 1]} ]] || die "emulator library root ${emu[i + 1]} is missing"
            RUN_EXTRA+=(--ro-bind "${emu[i + 1]}" "${emu[i + 1]}")
        fi
    done
    RUN_EXTRA+=(--ro-bind "$build" /.sim/target-build)
    mkdir -p "$dir/.sim/emulated"
    local f rel wrapper n=0
    for f in "$build"/bin/* "$build"/sim-tools/*; do
        # Programs only: a shared library (a preload) is loaded, never executed.
        [[ $f == *.so || $f == *.so.* ]] && continue
        is_foreign_elf "$f" || continue
        rel=${f#"$build"/}
        wrapper=$dir/.sim/emulated/$((n++))
        # shellcheck disable=SC2016 # $0 and $@ belong to the script written here
        printf '#!/bin/sh\nexec %s -0 "$0" /.sim/target-build/%s "$@"\n' \
            "${emu[*]}" "$rel" >"$wrapper"
        chmod 755 "$wrapper"
        RUN_EXTRA+=(--ro-bind "$wrapper" "$f")
    done
    EMULATOR_ARGV=("${emu[@]}")
    # Tests that look at the process list learn that it shows the emulator.
    RUN_EXTRA+=(--setenv RECORDER_EMULATOR "${emu[*]}")
}

cmd_unit() {
    local build="" keep=0 emulator="" programs=""
    while (($#)); do
        case $1 in
        -h | --help) usage_unit; exit 0 ;;
        --build) real_path "${2:?}"; build=$REPLY; shift ;;
        --keep) keep=1 ;;
        --emulator) need_value "$1" $#; emulator=$2; shift ;;
        --programs) need_value "$1" $#; real_path "$2"; programs=$REPLY; shift ;;
        --) shift; break ;;
        *) die "unit: unknown argument $1 (see sim/recorder unit --help)" ;;
        esac
        shift
    done
    [[ -n $build && $# -gt 0 ]] || { usage_unit >&2; exit 2; }
    [[ -z $programs || -n $emulator ]] || die "unit: --programs goes with --emulator"
    local bin
    real_path "$1"
    bin=$REPLY
    shift
    remove_orphaned_unit_recorders
    local dir
    dir=$(mktemp -d /dev/shm/recorder-unit.XXXXXX)
    if ((keep)); then
        echo "recorder: kept $dir" >&2
    else
        trap 'rm -rf --one-file-system "$dir"' EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM HUP
    fi
    (cmd_new "$dir" --build "${programs:-$build}" --no-build --bind-build) || exit $?
    ((keep)) || echo $$ >"$dir/.sim/unit-runner"
    hold_run_lock "$dir"
    local cwd=$PWD chdir=/
    [[ $cwd == "$build" || $cwd == "$build"/* || $cwd == "$REPO" || $cwd == "$REPO"/* ]] && chdir=$cwd
    RUN_EXTRA=(--ro-bind "$REPO" "$REPO")
    [[ $build == "$REPO"/* ]] || RUN_EXTRA+=(--ro-bind "$build" "$build")
    if [[ -n $programs && $programs != "$REPO"/* ]]; then
        RUN_EXTRA+=(--ro-bind "$programs" "$programs")
    fi
    local -a run=("$bin")
    if [[ -n $emulator ]]; then
        [[ $bin == "$build"/* ]] || die "unit: with --emulator BINARY must be a program of BUILD"
        EMULATOR_ARGV=()
        emulate_build "$dir" "$build" "$emulator"
        run=("${EMULATOR_ARGV[@]}" -0 "$bin" "/.sim/target-build/${bin#"$build"/}")
    fi
    RUN_EXTRA+=(--chdir "$chdir")
    local v
    for v in ${!GTEST_@}; do
        [[ ${!v@a} == *x* ]] && RUN_EXTRA+=(--setenv "$v" "${!v}")
    done
    sandbox_args "$dir"
    sandbox_exec "$dir" "" "${run[@]}" "$@"
    # The tool must never program flash it did not erase; a test that does so on
    # purpose leaves /.sim/violations-expected.
    if [[ $RUN_STATUS == 0 && ! -e $dir/.sim/violations-expected ]] &&
        ! list_violations "$dir" >"$dir/.sim/violations"; then
        echo "recorder: writes of unerased flash:" >&2
        cat "$dir/.sim/violations" >&2
        RUN_STATUS=1
    fi
    exit "$RUN_STATUS"
}
