#!/bin/bash
# sim/recorder run DIR [options] [--] COMMAND: runs a command inside the recorder.
# shellcheck source=/dev/null
source "$RECORDER_COMMANDS/sandbox.sh"

usage_run() {
    cat <<EOF
usage: sim/recorder run DIR [options] [--] COMMAND [ARG...]

Runs COMMAND inside the recorder DIR. PID 1 is the recorder's init: a terminate
signal to it (the tool's reboot, busybox reboot) stops the recorder at once and
every process inside ends.

COMMAND may have any number of words: they reach the recorder's init in a file,
not as sandbox arguments (bubblewrap takes at most 9000 of those).

Exit status: COMMAND's status; 143 when the recorder was rebooted, with
"recorder: rebooted" on stderr and the mark DIR/.sim/rebooted left behind (the
mark is cleared when a run starts; DIR/.sim/reboots gains a line per reboot).
When the command wrote "r" to /proc/rmc/test, DIR/.sim/reset records it.
The first run after a reboot or power cut starts with an empty /tmp.

Network: the caller's when it has only loopback (inside sim/netns); otherwise a
namespace of the recorder's own with only loopback. --share-net keeps the caller's
namespace whatever it holds, but only when it is not the machine's own (PID 1's):
for a fleet of recorders in namespaces a script made (sim/fleet).

Options:
  --stdin FILE           standard input from FILE (default: run's own)
  --bind HOSTDIR INSIDE  bind a host directory read-write (e.g. a package on an
                         ordinary disk at /mnt/usb); repeatable
  --ro-bind HOSTDIR INSIDE
                         the same, read-only
  --env NAME=VALUE       set a variable inside (repeatable). Otherwise the
                         environment is PATH=$INSIDE_PATH, HOME=/root,
                         LANG=C, no TZ (UTC)
  --chdir DIR            working directory inside (default /)
  --tmp-size BYTES       /tmp inside is a RAM file system of BYTES (rounded up to
                         whole pages) for this run alone: it starts empty, what
                         the run leaves there is gone afterwards, and DIR/tmp is
                         hidden and kept as it was (tests of a full /tmp)
  --share-net            share the caller's network namespace even when it has
                         interfaces besides loopback; refused in the machine's
                         own namespace (the one PID 1 runs in)
EOF
}

cmd_run() {
    local dir="" stdin="" chdir=/
    RUN_EXTRA=()
    while (($#)); do
        case $1 in
        -h | --help) usage_run; exit 0 ;;
        --stdin) need_value "$1" $#; stdin=$2; shift ;;
        --bind | --ro-bind)
            [[ $# -ge 3 ]] || die "$1 needs HOSTDIR INSIDE"
            [[ -e $2 ]] || die "$2 does not exist"
            real_path "$2"
            RUN_EXTRA+=("$1" "$REPLY" "$3"); shift 2 ;;
        --env) [[ ${2:-} == *=* ]] || die "--env needs NAME=VALUE"
            RUN_EXTRA+=(--setenv "${2%%=*}" "${2#*=}"); shift ;;
        --chdir) need_value "$1" $#; chdir=$2; shift ;;
        --tmp-size) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || die "--tmp-size needs BYTES"
            RUN_EXTRA+=(--perms 1777 --size "$2" --tmpfs /tmp); shift ;;
        --share-net)
            in_private_network ||
                die "run: --share-net refused: this is the machine's own network namespace"
            # shellcheck disable=SC2034 # read by sandbox_args
            SHARE_NET=1 ;;
        --) shift; break ;;
        -*) die "run: unknown option $1 (a command that starts with - follows --)" ;;
        *) if [[ -z $dir ]]; then dir=$1; else break; fi ;;
        esac
        shift
    done
    [[ -n $dir && $# -gt 0 ]] || { usage_run >&2; exit 2; }
    is_recorder "$dir" || die "$dir is not a recorder (sim/recorder new $dir)"
    hold_run_lock "$dir"
    real_path "$dir"
    dir=$REPLY
    RUN_EXTRA+=(--chdir "$chdir")
    sandbox_args "$dir"
    sandbox_exec "$dir" "$stdin" "$@"
    exit "$RUN_STATUS"
}
