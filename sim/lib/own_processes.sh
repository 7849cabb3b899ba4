#!/bin/bash
# Sourced by the scripts that end processes at clean-up (sim/fleet, the test servers,
# the demo, CI): they signal a process only while it is still the one they started.
# A bare PID is not enough: a process that ended long ago leaves its number free, and
# on a busy machine numbers come round within minutes. A process is remembered as a
# token "PID:START", START being its start time in clock ticks since boot, which a
# later process of the same number cannot share.

# Sets REPLY to the start time of process $1; fails when there is no such process.
own_processes::start_time() {
    local stat
    local -a fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # The command name (field 2) may hold spaces and parentheses: count after its end.
    stat=${stat##*) }
    read -r -a fields <<<"$stat"
    REPLY=${fields[19]:-}
    [[ -n $REPLY ]]
}

# Sets REPLY to the token of process $1, "PID:" when it has already ended (a token that
# never matches).
own_processes::token() {
    local pid=$1
    own_processes::start_time "$pid" || REPLY=""
    REPLY=$pid:$REPLY
}

# True when token $1 still names a live process, the same one.
own_processes::alive() {
    local token=$1
    [[ $token == *:?* ]] || return 1
    own_processes::start_time "${token%%:*}" && [[ $REPLY == "${token#*:}" ]]
}

# Sends signal $1 to each process of the tokens that follow and is still the same one.
own_processes::signal() {
    local sig=$1 token
    shift
    for token; do
        own_processes::alive "$token" && kill "-$sig" "${token%%:*}" 2>/dev/null
    done
    return 0
}

# Sends signal $1 to the process group led by each token's process, while that leader
# is still the same process.
own_processes::signal_group() {
    local sig=$1 token
    shift
    for token; do
        own_processes::alive "$token" && kill "-$sig" -- "-${token%%:*}" 2>/dev/null
    done
    return 0
}

# Sends signal $1 to every process in the network namespace mounted at $2 (a path
# under /run/netns): whatever runs there was started by the namespace's owner.
own_processes::signal_namespace() {
    local sig=$1 ns=$2 inode dir
    local -a pids=()
    inode=$(stat -L -c %i "$ns" 2>/dev/null) || return 0
    while IFS= read -r dir; do
        dir=${dir#/proc/}
        pids+=("${dir%%/*}")
    done < <(find /proc -mindepth 3 -maxdepth 3 -path '/proc/[0-9]*/ns/net' \
        -lname "net:\[$inode\]" 2>/dev/null)
    ((${#pids[@]})) && kill "-$sig" "${pids[@]}" 2>/dev/null
    return 0
}
