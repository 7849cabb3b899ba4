#!/bin/bash
# The sandbox a recorder's commands run in (bubblewrap with DIR as /), shared by run and
# unit.

# Sets PSEUDO_FILES to the names in DIR/proc (the board's pseudo-files present now).
list_pseudo_files() {
    local dir=$1 path name
    PSEUDO_FILES=()
    shopt -s nullglob dotglob
    for path in "$dir"/proc/*; do
        name=${path##*/}
        # A recorder laid out before the shared skeleton holds links of its own.
        [[ $name == .kernel || $name == self || $name == thread-self || $name =~ ^[0-9]+$ ]] &&
            continue
        PSEUDO_FILES+=("$name")
    done
    shopt -u nullglob dotglob
}

# Sets PROC_FARM to the read-only /proc skeleton for recorder $1: the PID links up
# to the recorder's PID cap and an empty mount point for each present pseudo-file,
# so that a file left out stays truly absent inside. One skeleton per PID cap and
# set of pseudo-files, kept in the build; concurrent callers take turns building it.
proc_farm() {
    local dir=$1 build pid_max key name id root
    recorder_build "$dir"
    build=$REPLY
    read -r pid_max <"$dir/.sim/pid_max" || die "$dir/.sim/pid_max is missing"
    [[ $pid_max =~ ^[0-9]+$ ]] || die "$dir/.sim/pid_max: bad PID cap"
    key=$pid_max
    for name in ${PSEUDO_FILES[@]+"${PSEUDO_FILES[@]}"}; do
        if [[ -d $dir/proc/$name ]]; then key+=$'\n'd$name; else key+=$'\n'f$name; fi
    done
    # The set of entries names the skeleton, as a digest when it is not a short plain name.
    id=${key/$'\n'/-}
    id=${id//$'\n'/,}
    if ((${#id} > 200)) || [[ $id == *[!A-Za-z0-9_.,-]* ]]; then
        id=$(printf '%s' "$key" | md5sum)
        id=${id%% *}
    fi
    root=$build/recorder-proc
    PROC_FARM=$root/pid$id
    [[ -d $PROC_FARM ]] && return 0
    mkdir -p "$root" || die "cannot create $root"
    # The subshell runs on the left of ||, where set -e does not hold: every step
    # checks for itself.
    (
        flock 9 || exit 1
        [[ -d $PROC_FARM ]] && exit 0
        tmp=$(mktemp -d "$root/.new.XXXXXX") || exit 1
        trap 'rm -rf "$tmp"' EXIT
        cd "$tmp" && chmod 755 . && mkdir .kernel || exit 1
        ln -s .kernel/self self && ln -s .kernel/thread-self thread-self || exit 1
        seq 1 $((pid_max - 1)) | sed 's|^|.kernel/|' | xargs ln -s -t . || exit 1
        for name in ${PSEUDO_FILES[@]+"${PSEUDO_FILES[@]}"}; do
            if [[ -d $dir/proc/$name ]]; then mkdir -- "$name"; else : >"$name"; fi || exit 1
        done
        # Readers never see a half-built skeleton: it appears whole, by rename.
        mv -T "$tmp" "$PROC_FARM" || exit 1
        trap - EXIT
    ) 9>"$root/.lock" || die "cannot build the /proc skeleton in $root"
}

# Writes the command's words to a new file under DIR/.sim for init to read: any
# number of words, where bubblewrap refuses more than 9000 arguments of its own.
# Sets COMMAND_FILE (its path on the host).
write_command_file() {
    local dir=$1
    shift
    # A name of its own, made exclusively (noclobber opens with O_EXCL).
    local tries
    for ((tries = 0; ; tries++)); do
        printf -v COMMAND_FILE '%s/.sim/command.%06x' "$dir" $((SRANDOM & 0xffffff))
        set -C
        { : >"$COMMAND_FILE"; } 2>/dev/null && break
        set +C
        ((tries < 100)) || die "cannot write in $dir/.sim"
    done
    set +C
    local -a quoted=("${@//\'/\'\\\'\'}")
    {
        printf 'set --'
        printf " '%s'" "${quoted[@]}"
        printf '\n'
    } >"$COMMAND_FILE"
}

# True when the caller's network namespace has no interface but loopback (sim/netns,
# or a namespace a test made): a recorder run there shares it with the test servers.
only_loopback() {
    local line n=0
    while IFS= read -r line; do
        ((++n > 2)) || continue
        line=${line%%:*}
        [[ ${line// /} == lo ]] || return 1
    done </proc/self/net/dev
    return 0
}

# The machine's network namespace: PID 1's, or where that is not readable (a container
# that may not look into PID 1) the outermost readable ancestor's. Only read.
machine_network() {
    readlink /proc/1/ns/net 2>/dev/null && return 0
    local pid=$$ ppid ns="" found=""
    for _ in $(seq 64); do
        ((pid > 1)) || break
        ns=$(readlink "/proc/$pid/ns/net" 2>/dev/null) && found=$ns
        ppid=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || break
        pid=${ppid:-0}
    done
    [[ -n $found ]] && echo "$found"
}

# True when the caller's network namespace is provably not the machine's (compared by
# its inode). Unknown counts as the machine's.
in_private_network() {
    local own machine
    own=$(readlink /proc/self/ns/net 2>/dev/null) || return 1
    machine=$(machine_network) || return 1
    [[ -n $own && -n $machine && $own != "$machine" ]]
}

# Sets REPLY to why this machine refuses user namespaces, in words a person can act
# on. SIM_RECORDER_PROC_SYS stands in for /proc/sys (for tests of this text).
user_namespace_cause() {
    local sys=${SIM_RECORDER_PROC_SYS:-/proc/sys} value
    if [[ ! / -ef /proc/1/root/ ]] && [[ -e /proc/1/root/ ]]; then
        REPLY="this runs in a chroot, where the kernel refuses them: run it outside the chroot"
        REPLY+=" (a container or a virtual machine will do)"
    elif ((EUID != 0)) && { read -r value <"$sys/kernel/unprivileged_userns_clone"; } 2>/dev/null &&
        [[ $value == 0 ]]; then
        REPLY="kernel.unprivileged_userns_clone is 0, so only root may make them: allow them with"
        REPLY+=" 'sysctl -w kernel.unprivileged_userns_clone=1', or run as root"
    elif { read -r value <"$sys/user/max_user_namespaces"; } 2>/dev/null && [[ $value == 0 ]]; then
        REPLY="user.max_user_namespaces is 0: allow them with 'sysctl -w user.max_user_namespaces=10000'"
    elif ((EUID != 0)) &&
        { read -r value <"$sys/kernel/apparmor_restrict_unprivileged_userns"; } 2>/dev/null &&
        [[ $value == 1 ]]; then
        REPLY="kernel.apparmor_restrict_unprivileged_userns is 1, so AppArmor keeps them from"
        REPLY+=" unprivileged programs: allow them with"
        REPLY+=" 'sysctl -w kernel.apparmor_restrict_unprivileged_userns=0', or run as root"
    else
        REPLY="the kernel's settings allow them, so the container this runs in refuses them"
        REPLY+=" (its seccomp profile or missing capabilities: start it with --privileged, or"
        REPLY+=" with --security-opt seccomp=unconfined)"
    fi
}

# The sandbox stands on user namespaces, and where the machine refuses them bubblewrap
# blames a kernel setting whatever the cause. Tried once per boot and build (a stamp
# in the build holds the boot's id); a refusal is explained and ends the command.
check_user_namespaces() {
    local dir=$1 stamp boot="" line="" said
    recorder_build "$dir"
    stamp=$REPLY/.recorder-userns
    { read -r boot </proc/sys/kernel/random/boot_id; } 2>/dev/null || true
    { [[ -n $boot ]] && read -r line <"$stamp"; } 2>/dev/null || true
    [[ -n $boot && $line == "$boot" ]] && return 0
    if said=$(bwrap --unshare-user --uid 0 --gid 0 --ro-bind / / true 2>&1); then
        [[ -z $boot ]] || { echo "$boot" >"$stamp"; } 2>/dev/null || true
        return 0
    fi
    user_namespace_cause
    echo "recorder: cannot start a recorder: this machine refuses user namespaces: $REPLY" >&2
    die "(bubblewrap said: ${said:-nothing})"
}

# The user namespace: bubblewrap's own (root inside is the caller), or, for a recorder
# with accounts, one made by sim-tools/userns that maps each account too.
user_namespace_args() {
    local dir=$1 name uid
    if [[ ! -s $dir/.sim/accounts ]]; then
        SANDBOX=(bwrap --unshare-user --uid 0 --gid 0)
        return
    fi
    ((EUID == 0)) || die "$dir has accounts: running it needs root on the host (to map them)"
    local helper
    recorder_build "$dir"
    helper=$REPLY/sim-tools/userns
    [[ -x $helper ]] || die "$helper is missing (build it first)"
    SANDBOX=("$helper" --map "0:$EUID:1")
    while read -r name uid; do
        SANDBOX+=(--map "$uid:$((ACCOUNT_ID_BASE + uid)):1")
    done <"$dir/.sim/accounts"
    SANDBOX+=(-- bwrap)
}

# Fills the array SANDBOX with the bubblewrap arguments for recorder $1.
sandbox_args() {
    local dir=$1 e
    check_user_namespaces "$dir"
    user_namespace_args "$dir"
    SANDBOX+=(--unshare-pid --unshare-ipc --unshare-uts
        --hostname recorder --die-with-parent --as-pid-1)
    # A recorder never reaches a real network: outside a loopback-only namespace it
    # gets one of its own, unless run --share-net vouched for a private one.
    ((${SHARE_NET:-0})) || only_loopback || SANDBOX+=(--unshare-net)
    SANDBOX+=(--bind "$dir" /
        --ro-bind /usr/lib /usr/lib)
    [[ -d /usr/lib64 ]] && SANDBOX+=(--ro-bind /usr/lib64 /usr/lib64)
    [[ -d /etc/ssl ]] && SANDBOX+=(--ro-bind /etc/ssl /etc/ssl)
    [[ -d /usr/share/ca-certificates ]] &&
        SANDBOX+=(--ro-bind /usr/share/ca-certificates /usr/share/ca-certificates)
    [[ -f /etc/ld.so.cache ]] && SANDBOX+=(--ro-bind /etc/ld.so.cache /etc/ld.so.cache)
    for e in null zero full random urandom; do
        SANDBOX+=(--dev-bind "/dev/$e" "/dev/$e")
    done
    # The caller's own terminal, for an interactive shell inside.
    SANDBOX+=(--dev-bind-try /dev/tty /dev/tty)
    list_pseudo_files "$dir"
    proc_farm "$dir"
    SANDBOX+=(--ro-bind "$PROC_FARM" /proc --proc /proc/.kernel)
    for e in ${PSEUDO_FILES[@]+"${PSEUDO_FILES[@]}"}; do
        SANDBOX+=(--bind "$dir/proc/$e" "/proc/$e")
    done
    if [[ -s $dir/.sim/binds ]]; then
        local -a pairs
        mapfile -d '' pairs <"$dir/.sim/binds"
        local i
        for ((i = 0; i + 1 < ${#pairs[@]}; i += 2)); do
            SANDBOX+=(--ro-bind "${pairs[i]}" "${pairs[i + 1]}")
        done
    fi
    SANDBOX+=(--clearenv --setenv PATH "$INSIDE_PATH" --setenv HOME /root --setenv LANG C)
    for e in $PASSED_ENV; do
        [[ -v $e && ${!e@a} == *x* ]] && SANDBOX+=(--setenv "$e" "${!e}")
    done
    emmc_windows_args "$dir"
}

# An eMMC's partitions are windows of its one image, as the kernel's block devices
# are: the sandbox runs under sim-tools/mmcwindows, which mounts them for its life.
emmc_windows_args() {
    local dir=$1 tool
    [[ -f $dir/.sim/mmc_windows ]] || return 0
    recorder_build "$dir"
    tool=$REPLY/sim-tools/mmcwindows
    [[ -x $tool ]] || die "$tool is missing: an eMMC recorder needs it (build with libfuse3-dev)"
    SANDBOX=("$tool" "$dir" -- "${SANDBOX[@]}")
}

# One run at a time per recorder: a second one would clear /tmp, the marks and the
# flash under the first. The lock lives as long as this shell; RUN_LOCK_FD is closed
# for the sandbox, so nothing inside holds it or can see it.
hold_run_lock() {
    local dir=$1
    exec {RUN_LOCK_FD}>>"$dir/.sim/run.lock" || die "cannot open $dir/.sim/run.lock"
    flock -n "$RUN_LOCK_FD" || die "recorder $dir is in use"
}

# Runs the prepared SANDBOX (plus RUN_EXTRA) with init and the command, then turns
# the marks init and the command left into the result (under hold_run_lock). Sets
# RUN_STATUS.
sandbox_exec() {
    local dir=$1 stdin=$2
    shift 2
    # /tmp is RAM: after a reboot or power cut the recorder starts with it empty. The
    # last run's files stay until then, for the host to look at.
    if [[ -e $dir/.sim/rebooted || -e $dir/.sim/powercut ]]; then
        find "$dir/tmp" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
    fi
    if [[ -e $dir/.sim/rebooted || -e $dir/.sim/powercut || -e $dir/.sim/reset ]]; then
        rm -f "$dir/.sim/rebooted" "$dir/.sim/powercut" "$dir/.sim/reset"
    fi
    write_command_file "$dir" "$@"
    local status=0 inside=/.sim/${COMMAND_FILE##*/}
    if [[ -n $stdin ]]; then
        "${SANDBOX[@]}" ${RUN_EXTRA[@]+"${RUN_EXTRA[@]}"} /sbin/init "$inside" \
            <"$stdin" {RUN_LOCK_FD}>&- || status=$?
    else
        "${SANDBOX[@]}" ${RUN_EXTRA[@]+"${RUN_EXTRA[@]}"} /sbin/init "$inside" \
            {RUN_LOCK_FD}>&- || status=$?
    fi
    rm -f "$COMMAND_FILE"
    # The board consumes a reset request: keep what was written in .sim/reset.
    if [[ -s $dir/proc/rmc/test ]]; then
        cp "$dir/proc/rmc/test" "$dir/.sim/reset"
        : >"$dir/proc/rmc/test"
    fi
    if [[ -e $dir/.sim/rebooted ]]; then
        echo "recorder: rebooted" >&2
        status=143
    elif [[ -e $dir/.sim/powercut ]]; then
        echo "recorder: power cut" >&2
        status=137
    fi
    # shellcheck disable=SC2034 # the callers' result
    RUN_STATUS=$status
}
