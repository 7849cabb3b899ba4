#!/bin/bash
# Clean-ups signal only their own live processes: a number recorded for a process that
# has ended and come round to an unrelated one leaves that one alone, while the
# script's own processes still end. Runs itself again in a PID namespace of its own,
# where /proc/sys/kernel/ns_last_pid hands a chosen number to the next process.
set -euo pipefail
repo=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
case ${1:-} in
-h | --help)
    echo "usage: tests/sim/cleanup_test.sh   (a test: exit 0 when every case holds)"
    exit 0 ;;
--inside) ;;
*) exec unshare --user --map-root-user --pid --fork --mount-proc "$0" --inside ;;
esac

failures=0
check() { # WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
alive() { [[ -e /proc/$1 && $(awk '{ print $3 }' "/proc/$1/stat") != Z ]]; }
gone() { ! alive "$1"; }

# Starts the words after $1 in the background as process number $1 (free by then),
# as a busy machine's next process would be. Sets REUSED.
start_as() {
    echo $(($1 - 1)) >/proc/sys/kernel/ns_last_pid
    "${@:2}" </dev/null >/dev/null 2>&1 &
    REUSED=$!
    [[ $REUSED == "$1" ]] || { echo "FAIL could not reuse number $1 (got $REUSED)"; exit 1; }
}

# A token for a process that ends at once, whose number then goes to an unrelated one.
stale_token_reused_by() { # COMMAND...: sets TOKEN and REUSED
    local pid
    sleep 0.01 &
    pid=$!
    own_processes::token "$pid"
    TOKEN=$REPLY
    wait "$pid"
    # Start times count in clock ticks: the stranger starts a few ticks later, as it
    # would minutes later on a real machine.
    sleep 0.05
    start_as "$pid" "$@"
}

# shellcheck source=/dev/null
source "$repo/sim/fleet"
set +e

# The fleet's clean-up: a recorder's pid file, a process and a process group, each
# recorded while they ran and now the numbers of strangers; beside them a live process
# of the fleet's own.
WORK=$(mktemp -d /dev/shm/cleanup-test.XXXXXX)
stale_token_reused_by sleep 30
stranger_run=$REUSED
echo "$TOKEN" >"$WORK/r1.pid"
stale_token_reused_by sleep 30
stranger_pid=$REUSED
# shellcheck disable=SC2034 # the fleet's list, read by its cleanup
PIDS=("$TOKEN")
stale_token_reused_by setsid sleep 30
stranger_group=$REUSED
# shellcheck disable=SC2034 # the fleet's list, read by its cleanup
GROUPS_MADE=("$TOKEN")
sleep 30 &
own=$!
started "$own"
cleanup
trap - INT TERM HUP  # the clean-up ignores them; what starts later must not
check "a recorder's number now another's is left alone" alive "$stranger_run"
check "a process's number now another's is left alone" alive "$stranger_pid"
check "a group's number now another's is left alone" alive "$stranger_group"
check "the fleet's own live process ends" gone "$own"
check "the fleet's work directory is removed" test ! -e "$WORK"
kill "$stranger_run" "$stranger_pid" "$stranger_group"

# The same rule for a group still led by its own leader, and for what runs in a
# network namespace of the script's own (where the fleet's servers and recorders run).
setsid sleep 30 </dev/null &
leader=$!
own_processes::token "$leader"
# Until setsid has made the group, there is no group to signal.
for _ in $(seq 50); do
    [[ $(awk '{ print $5 }' "/proc/$leader/stat") == "$leader" ]] && break
    sleep 0.02
done
own_processes::signal_group TERM "$REPLY"
sleep 0.2
check "a group whose leader is the same process ends" gone "$leader"
unshare --net sleep 30 &
inside=$!
sleep 30 &
outside=$!
for _ in $(seq 50); do
    [[ $(readlink "/proc/$inside/ns/net") != "$(readlink /proc/self/ns/net)" ]] && break
    sleep 0.02
done
own_processes::signal_namespace TERM "/proc/$inside/ns/net"
sleep 0.2
check "a process in the namespace ends" gone "$inside"
check "a process outside the namespace is left alone" alive "$outside"
kill "$outside"
wait 2>/dev/null
((failures == 0))
