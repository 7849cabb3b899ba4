#!/bin/bash
# sim/recorder new DIR [options]: lays out a fresh recorder.
# shellcheck source=/dev/null
source "$RECORDER_COMMANDS/board.sh"

usage_new() {
    cat <<EOF
usage: sim/recorder new DIR [options]

Lays out a board in DIR (created if needed; must be empty or a recorder).
DIR should live on /dev/shm so that /tmp inside is a RAM file system. The board's
defaults are in sim/boards/keyN.conf; its partitions, sizes and flash geometry are
the tool's own layout ('BUILD/sim-tools/boardinfo --key N' prints it).

Build:
  --build BUILD          simulator build to install (default: $DEFAULT_BUILD);
                         it is brought up to date first (cmake --preset sim and
                         cmake --build for the default, ninja -C BUILD otherwise)
  --no-build             do not build; use BUILD as it is (also when the
                         environment has SIM_RECORDER_NO_BUILD=1, and under
                         ctest, which built it already)
  --bind-build           bind the build's programs read-only at run time instead
                         of copying them into DIR (quick; used by 'unit')
Board:
  --board-key N          the board to lay out (default: the build's BOARD_LAYOUT_KEY,
                         normally $DEFAULT_BOARD_KEY; only keys with a description in
                         sim/boards/); the options below override its defaults
  --board-type TEXT      first line of /proc/board_type (key 7: HI3536_NVR)
  --uboot-rev TEXT       first line of /proc/uboot_rev (key 7: V158_20190703)
  --cmdline TEXT         /proc/cmdline (key 7: a NAND system with its root on UBI)
  --mounts FILE          copy FILE to /proc/mounts
  --ubi-runtime          add "ubi1_0 /var/runtime ubifs rw 0 0" to /proc/mounts
  --env-line TEXT        a line of /proc/env (repeatable; replaces the default lines)
  --nvram NAME=VALUE     an NVRAM variable in /dev/hal_nvram, stored exactly as given
                         (repeatable)
  --nvram-fail REQ[=ERRNO]
                         the NVRAM driver refuses every get or set (REQ), with
                         errno ERRNO (default EIO); repeatable
  --jffs2-gc N           a JFFS2 garbage-collector thread of /dev/mtdN runs while
                         commands run (a process named jffs2_gcd_mtdN; repeatable)
  --no-proc FILE         leave out /proc/FILE (board_type, uboot_rev, env, cmdline,
                         mounts, mtd, rmc): tests of unreadable pseudo-files
Version file (/program/.version):
  --pub V --new V --inn V --build-date "YYYY-MM-DD hh:mm:ss"
                         the values of its PUB:, NEW:, INN: and BUILD: lines
  --version-file FILE    copy FILE instead
  --no-version-file      no version file at all
Flash:
  --bad-block mtdN:BLOCK mark erase block BLOCK of /dev/mtdN bad (repeatable)
  --fault mtdN:SPEC      inject a fault into /dev/mtdN (repeatable; SPEC as
                         'flashinit --help' describes it)
Package signatures:
  --trusted-key FILE.pem a public key the tool trusts besides the skeleton's test key
                         (sim/keys/sim-test.pem signs for that one): copied to
                         /etc/update/trusted-keys/ under its own name (repeatable)
Accounts:
  --account NAME:UID     an unprivileged account inside (repeatable; UID 1 to
                         65533), for 'runas UID COMMAND' inside. Running such a
                         recorder needs root on the host, which maps UID to
                         \$SIM_RECORDER_ACCOUNT_BASE + UID (default 200000 + UID)
Simulated programs:
  --fail TOOL[:STATUS[:COUNT]]
                         make TOOL (nandwrite, ubiupdatevol, mmcwrite, ...) fail
                         with STATUS (default 1) for its next COUNT calls
                         (default 0: every call); writes DIR/.sim/fail/TOOL with
                         "status=S count=C"
Environment:
  SIM_RECORDER_OLD_KERNEL=1
                         cap PIDs at 32768 as on kernels before 6.14, whatever
                         the kernel (for measuring that path)
EOF
}

# Brings BUILD up to date; concurrent callers take turns.
build_sim() {
    local build=$1
    mkdir -p "$build"
    (
        flock 9
        if [[ $build == "$DEFAULT_BUILD" ]]; then
            if [[ ! -f $build/build.ninja ]]; then
                (cd "$REPO" && cmake --preset sim) >&2
            fi
            (cd "$REPO" && cmake --build "$build") >&2
        else
            [[ -f $build/build.ninja ]] || die "$build is not a configured build"
            ninja -C "$build" >&2
        fi
    ) 9>"$build/.recorder-build.lock" || die "building $build failed"
}

# /proc inside is a read-only skeleton shared by every recorder of a build (links
# self, thread-self and N -> .kernel/N for every PID, the kernel's procfs at
# /proc/.kernel) with the board's pseudo-files of DIR/proc bound over it. Kernels
# from 6.14 on let init cap PIDs per namespace (pid_max), which keeps the skeleton
# small: every killall, pidof and ps inside looks at each of its links. After a wrap
# PIDs start again at 300, so a cap of 512 still leaves room for 212 live processes
# and threads. SIM_RECORDER_OLD_KERNEL=1 takes the older kernels' path, for measuring.
pid_max_for_kernel() {
    local major minor release
    if [[ ${SIM_RECORDER_OLD_KERNEL:-0} == 1 ]]; then
        REPLY=32768
        return
    fi
    read -r release </proc/sys/kernel/osrelease
    IFS=. read -r major minor _ <<<"$release"
    minor=${minor%%[!0-9]*}
    if ((major > 6 || (major == 6 && minor >= 14))); then REPLY=512; else REPLY=32768; fi
}

# Reads new's options into the caller's locals (declared in cmd_new).
parse_new_options() {
    while (($#)); do
        case $1 in
        -h | --help) usage_new; exit 0 ;;
        --no-build | --bind-build | --ubi-runtime | --no-version-file) ;;
        -*) need_value "$1" $# ;;
        esac
        case $1 in
        --build) real_path "$2"; build=$REPLY; shift ;;
        --no-build) do_build=0 ;;
        --bind-build) bind_build=1 ;;
        --board-key) board_key=$2; shift ;;
        --board-type | --uboot-rev | --cmdline | --pub | --new | --inn | --build-date)
            given[${1#--}]=$2; shift ;;
        --mounts) real_path "$2"; mounts_file=$REPLY; shift ;;
        --ubi-runtime) ubi_runtime=1 ;;
        --env-line) env_lines+=("$2"); shift ;;
        --nvram) [[ $2 == *=* ]] || die "--nvram needs NAME=VALUE"; nvram+=("$2"); shift ;;
        --nvram-fail) [[ $2 =~ ^(get|set)(=[0-9]+)?$ ]] || die "--nvram-fail needs get|set[=ERRNO]"
            nvram_fail+=("$2"); shift ;;
        --no-proc) no_proc+=("$2"); shift ;;
        --jffs2-gc) [[ $2 =~ ^[0-9]+$ ]] || die "--jffs2-gc needs a device number"
            gc_threads+=("$2"); shift ;;
        --version-file) real_path "$2"; version_file=$REPLY; shift ;;
        --no-version-file) no_version=1 ;;
        --bad-block) [[ $2 =~ ^mtd([0-9]+):([0-9]+)$ ]] || die "--bad-block needs mtdN:BLOCK"
            bad+=("$2"); shift ;;
        --fault) [[ $2 =~ ^mtd([0-9]+):(.+)$ ]] || die "--fault needs mtdN:SPEC"
            faults+=("$2"); shift ;;
        --fail) [[ $2 =~ ^[^:/]+(:[0-9]+(:[0-9]+)?)?$ ]] || die "--fail needs TOOL[:STATUS[:COUNT]]"
            fails+=("$2"); shift ;;
        --account) [[ $2 =~ ^[a-z_][a-z0-9_-]{0,30}:[1-9][0-9]{0,4}$ && ${2#*:} -lt 65534 ]] ||
            die "--account needs NAME:UID (UID 1 to 65533)"
            accounts+=("$2"); shift ;;
        --trusted-key) [[ $2 == *.pem && -f $2 ]] || die "--trusted-key needs an existing FILE.pem"
            real_path "$2"; trusted_keys+=("$REPLY"); shift ;;
        -*) die "new: unknown option $1 (see sim/recorder new --help)" ;;
        *) [[ -z $dir ]] || die "new: one DIR only"; dir=$1 ;;
        esac
        shift
    done
    [[ -n $dir ]] || { usage_new >&2; exit 2; }
    if [[ -z $board_key ]]; then
        build_board_key "$build"
        board_key=$REPLY
    fi
    [[ $board_key =~ ^[0-9]{1,9}$ ]] || die "--board-key needs a number"
    board_key=$((10#$board_key))
}

# Loads the board's description with the options' overrides, and checks the options
# that name files or devices of that board.
load_new_board() {
    # shellcheck disable=SC2153 # BOARDS is common.sh's
    [[ -f $BOARDS/key$board_key.conf ]] ||
        die "no description of board key $board_key yet (sim/boards/key$board_key.conf)"
    load_board "$BOARDS/key$board_key.conf"
    local k spec n
    for k in "${!given[@]}"; do
        BOARD[$k]=${given[$k]}
    done
    [[ -z $mounts_file || -f $mounts_file ]] || die "no file $mounts_file"
    [[ -z $version_file || -f $version_file ]] || die "no file $version_file"
    for spec in ${bad[@]+"${bad[@]}"} ${faults[@]+"${faults[@]}"}; do
        n=${spec%%:*}
        n=${n#mtd}
        ((10#$n < ${#BOARD_MTD[@]})) || die "no device /dev/mtd$n on this board"
    done
}

# True when directory $1 holds nothing.
dir_is_empty() {
    local -a entries
    shopt -s nullglob dotglob
    entries=("$1"/*)
    shopt -u nullglob dotglob
    ((${#entries[@]} == 0))
}

# Warns unless DIR lies on a tmpfs (by the longest mount point of the mount table that
# holds it).
warn_unless_tmpfs() {
    local mount type best="" best_type=""
    while read -r _ mount type _; do
        mount=${mount//\\040/ }
        if [[ $dir == "$mount" || $dir == "${mount%/}"/* ]] && ((${#mount} >= ${#best})); then
            best=$mount best_type=$type
        fi
    done </proc/self/mounts
    [[ $best_type == tmpfs ]] ||
        echo "recorder: warning: $dir is not on a tmpfs, so /tmp inside is not a RAM file system" >&2
}

# Empties DIR (only a recorder is ever removed) and sets dir to its full path.
prepare_new_dir() {
    if [[ -e $dir ]]; then
        [[ -d $dir ]] || die "$dir is not a directory"
        if is_recorder "$dir"; then
            rm_tree "$dir"
        elif ! dir_is_empty "$dir"; then
            die "$dir is neither empty nor a recorder"
        fi
    fi
    real_path "$dir"
    dir=$REPLY
    warn_unless_tmpfs
}

# Copies a host file into the recorder, or records it to be bound read-only. A copied
# program leaves its debug sections behind (a tenth of the bytes): every recorder
# copies, relocates and removes them, and nobody debugs the copy.
install_file() {
    local src=$1 dst=$2 bind=$3
    if ((bind)); then
        : >"$dst"
        chmod 755 "$dst"
        printf '%s\0/%s\0' "$src" "$dst" >>.sim/binds
    elif ! objcopy --strip-debug "$src" "$dst" 2>/dev/null; then
        # Not an object file objcopy knows (a script, another machine's program).
        rm -f "$dst"
        cp "$src" "$dst" || die "cannot install $src"
    fi
}

# The root file system's skeleton, busybox, the tool and the recorder's programs
# (run from inside DIR).
install_userland() {
    local t
    cp -a "$SKEL/." "$dir/" || die "cannot copy the skeleton to $dir"
    # shellcheck disable=SC2164 # set -e holds: the dispatcher set it
    cd "$dir"
    mkdir -p dev proc/rmc proc/sys/vm program root tmp usr/bin usr/sbin \
        usr/lib usr/lib64 var/log var/runtime/log mnt .sim/fail etc/ssl || die "cannot lay out $dir"
    # Open to every account, as on the device.
    chmod 1777 tmp
    : >.sim/calls.log
    echo "$build" >.sim/build
    : >.sim/binds

    # Userland: Debian's dynamic busybox behind the wrapper.
    install_file /usr/bin/busybox bin/busybox.real "$bind_build"

    # The tool and the recorder's own programs.
    install_file "$build/bin/update" usr/bin/update "$bind_build"
    for t in $SBIN_TOOLS; do
        [[ -x $build/sim-tools/$t ]] && install_file "$build/sim-tools/$t" "usr/sbin/$t" "$bind_build"
    done
    for t in $BIN_TOOLS; do
        [[ -x $build/sim-tools/$t ]] && install_file "$build/sim-tools/$t" "usr/bin/$t" "$bind_build"
    done
    # The tests' record of each progress publication (LD_PRELOAD=/.sim/progress_record.so).
    if [[ -f $build/sim-tools/libprogress_record.so ]]; then
        install_file "$build/sim-tools/libprogress_record.so" .sim/progress_record.so "$bind_build"
    fi
    return 0
}

# The board's devices as they leave the factory: erased flash (the whole chip among
# them), eMMC and disk stand-ins, an empty NVRAM store, and /proc/mtd listing them.
make_blank_devices() {
    local n
    for n in "${!BOARD_MTD[@]}"; do
        make_flash "$dir" "$build" "$n"
    done
    # eMMC: the whole device is one sparse image; each partition is a window of it
    # (sim-tools/mmcwindows mounts them over these empty stand-ins for a run).
    if ((${#BOARD_MMC[@]})); then
        truncate -s "$((MMC_CHIP))" dev/mmcblk0 || die "cannot make dev/mmcblk0"
        for n in "${!BOARD_MMC[@]}"; do
            : >"dev/mmcblk0p$((n + 1))" || die "cannot make dev/mmcblk0p$((n + 1))"
            echo "mmcblk0p$((n + 1)) $((MMC_OFFSET[n])) $((MMC_SIZES[n]))"
        done >.sim/mmc_windows
    fi
    # Disk layouts: each named device a sparse file of its entry's size.
    for n in "${!BOARD_DISK[@]}"; do
        truncate -s "$((DISK_SIZES[n]))" "dev/${BOARD_DISK[n]%%:*}" || die "cannot make dev/${BOARD_DISK[n]%%:*}"
    done
    : >dev/hal_nvram
    write_proc_mtd >proc/mtd
}

# True when stamp $1 exists and no source of the template is newer: sim/recorder and
# its command files, the board's description, the skeleton (at most five levels deep),
# busybox (and /usr/bin, since a package upgrade keeps the packaged file's time), the
# tool and the simulated programs.
template_current() {
    local stamp=$1 f
    [[ -f $stamp ]] || return 1
    local -a sources
    shopt -s nullglob dotglob
    sources=("$SIM_DIR/recorder" "$RECORDER_COMMANDS" "$RECORDER_COMMANDS"/*
        "$BOARDS/key$board_key.conf" /usr/bin /usr/bin/busybox
        "$build/bin/update" "$build/sim-tools" "$build/sim-tools"/*
        "$SKEL" "$SKEL"/* "$SKEL"/*/* "$SKEL"/*/*/* "$SKEL"/*/*/*/* "$SKEL"/*/*/*/*/*)
    shopt -u nullglob dotglob
    for f in "${sources[@]}"; do
        [[ $f -nt $stamp ]] && return 1
    done
    return 0
}

# A fresh recorder starts as a copy of a template kept in the build: the skeleton, the
# programs (or the placeholders of their binds) and the board's blank devices, made
# once per board and install mode and again whenever a source is newer. Concurrent
# callers take turns making it; it appears whole, by rename. Sets TEMPLATE.
recorder_template() {
    local root=$build/recorder-template mode=copy
    ((bind_build)) && mode=bind
    TEMPLATE=$root/key$board_key-$mode
    template_current "$TEMPLATE.stamp" && return 0
    mkdir -p "$root" || die "cannot create $root"
    (
        flock 9 || exit 1
        template_current "$TEMPLATE.stamp" && exit 0
        tmp=$(mktemp -d "$root/.new.XXXXXX") || exit 1
        trap 'rm -rf "$tmp" "$tmp.stamp"' EXIT
        # Taken first: a source changed while the template is made leaves it stale.
        : >"$tmp.stamp"
        make_template "$tmp"
        cd /
        rm -rf "$TEMPLATE.stamp" "$TEMPLATE" || exit 1
        mv -T "$tmp" "$TEMPLATE" && mv "$tmp.stamp" "$TEMPLATE.stamp" || exit 1
        trap - EXIT
    ) 9>"$root/.lock" || die "cannot make the recorder template in $root"
}

# Lays out the template in the empty directory $1.
make_template() {
    local dir=$1
    load_layout "$build" "$board_key"
    install_userland
    make_blank_devices
}

# Sets REPLY_BLOCKS to the bad blocks of device $1. A bad block is the chip's: marked
# in a partition it is bad in the chip too, and one of the chip in the partition over it.
chip_bad_blocks() {
    local n=$1 spec m block at
    REPLY_BLOCKS=()
    for spec in ${bad[@]+"${bad[@]}"}; do
        m=${spec%%:*} m=$((10#${m#mtd})) block=${spec#*:}
        if ! chip_has_windows; then
            ((m == n)) && REPLY_BLOCKS+=("$block")
            continue
        fi
        at=$((MTD_OFFSET[m] + block * MTD_ERASE[m]))
        ((n == 0 || (at >= MTD_OFFSET[n] && at < MTD_OFFSET[n] + MTD_SIZES[n]))) || continue
        ((n == 0)) && REPLY_BLOCKS+=($((at / MTD_ERASE[0]))) && continue
        REPLY_BLOCKS+=($(((at - MTD_OFFSET[n]) / MTD_ERASE[n])))
    done
}

# What the options add to the template's devices: bad blocks and faults (those devices
# laid out again), the collector threads' stand-ins and the NVRAM store's contents.
make_device_options() {
    local n spec
    local -a extra
    if ((${#bad[@]} + ${#faults[@]})); then
        load_layout "$build" "$board_key"
    fi
    for n in "${!BOARD_MTD[@]}"; do
        extra=()
        chip_bad_blocks "$n"
        for spec in ${REPLY_BLOCKS[@]+"${REPLY_BLOCKS[@]}"}; do
            extra+=(--bad-block "$spec")
        done
        for spec in ${faults[@]+"${faults[@]}"}; do
            [[ $spec == "mtd$n:"* ]] && extra+=(--fault "${spec#*:}")
        done
        ((${#extra[@]})) && make_flash "$dir" "$build" "$n" "${extra[@]}"
    done
    # Kernel threads cannot be had in a sandbox: init starts a process of the same name.
    for n in ${gc_threads[@]+"${gc_threads[@]}"}; do
        mkdir -p .sim/gc
        printf '#!/bin/busybox.real sh\nsleep 3600\n' >".sim/gc/jffs2_gcd_mtd$n"
        chmod 755 ".sim/gc/jffs2_gcd_mtd$n"
    done
    for spec in ${nvram[@]+"${nvram[@]}"}; do
        if [[ -x $build/sim-tools/nvramstore ]]; then
            "$build/sim-tools/nvramstore" dev/hal_nvram set "$spec" || die "cannot store $spec"
        else
            printf '%s\n' "$spec" >>dev/hal_nvram
        fi
    done
    if ((${#nvram_fail[@]})); then
        printf '%s\n' "${nvram_fail[@]}" >dev/hal_nvram.fail
    fi
    return 0
}

# The board's pseudo-files in DIR/proc (/proc/mtd comes with the devices) and the
# recorder's PID cap.
write_pseudo_files() {
    printf '%s\n' "${BOARD[board-type]}" >proc/board_type
    printf '%s\n' "${BOARD[uboot-rev]}" >proc/uboot_rev
    printf '%s\n' "${BOARD[cmdline]}" >proc/cmdline
    ((${#env_lines[@]})) || env_lines=(${BOARD_ENV[@]+"${BOARD_ENV[@]}"})
    if ((${#env_lines[@]})); then
        printf '%s\n' "${env_lines[@]}" >proc/env
    else
        : >proc/env
    fi
    if [[ -n $mounts_file ]]; then
        cp "$mounts_file" proc/mounts
    elif ((${#BOARD_MOUNTS[@]})); then
        printf '%s\n' "${BOARD_MOUNTS[@]}" >proc/mounts
    else
        : >proc/mounts
    fi
    ((ubi_runtime)) && echo "ubi1_0 /var/runtime ubifs rw 0 0" >>proc/mounts
    local t
    pid_max_for_kernel
    echo "$REPLY" >.sim/pid_max
    : >proc/rmc/test
    echo 0 >proc/sys/vm/drop_caches
    for t in ${no_proc[@]+"${no_proc[@]}"}; do
        [[ $t != */* && $t != . && $t != .. && $t != .kernel ]] || die "--no-proc: bad name $t"
        rm -rf "proc/$t"
    done
}

# The installed version file and the simulated programs that must fail.
write_version_and_fails() {
    if [[ -n $version_file ]]; then
        cp "$version_file" program/.version
    elif ((!no_version)); then
        printf 'PUB:%s\nNEW:%s\nINN:%s\nBUILD:%s\n' "${BOARD[pub]}" "${BOARD[new]}" \
            "${BOARD[inn]}" "${BOARD[build-date]}" >program/.version
    fi
    local spec t s c
    for spec in ${fails[@]+"${fails[@]}"}; do
        IFS=: read -r t s c <<<"$spec"
        printf 'status=%s count=%s\n' "${s:-1}" "${c:-0}" >".sim/fail/$t"
    done
}

# Unprivileged accounts (new --account): entries in /etc/passwd and /etc/group, and
# .sim/accounts (NAME UID lines) for run, which maps them.
add_accounts() {
    local spec name uid
    : >.sim/accounts
    for spec in ${accounts[@]+"${accounts[@]}"}; do
        name=${spec%%:*} uid=${spec#*:}
        printf '%s:x:%s:%s::/tmp:/bin/sh\n' "$name" "$uid" "$uid" >>etc/passwd
        printf '%s:x:%s:\n' "$name" "$uid" >>etc/group
        printf '%s %s\n' "$name" "$uid" >>.sim/accounts
    done
}

# The steps above fill and read these locals (bash scoping is dynamic).
cmd_new() {
    local dir="" build=$DEFAULT_BUILD do_build=1 bind_build=0 board_key=""
    local mounts_file="" ubi_runtime=0 version_file="" no_version=0
    # Options that override the board description's defaults, by its key names.
    local -A given=()
    local -a env_lines=() nvram=() nvram_fail=() bad=() faults=() fails=() no_proc=() gc_threads=()
    local -a accounts=() trusted_keys=()
    # Under ctest the build is done and must not change while tests run.
    [[ ${SIM_RECORDER_NO_BUILD:-0} == 1 || -n ${CTEST_INTERACTIVE_DEBUG_MODE:-} ]] && do_build=0
    parse_new_options "$@"
    local -A BOARD=()
    # shellcheck disable=SC2034 # read by board.sh, called from here
    local -a BOARD_ENV=() BOARD_MOUNTS=() BOARD_MTD=() MTD_SIZES=() MTD_ERASE=() MTD_OFFSET=()
    local -a BOARD_MMC=() MMC_SIZES=() MMC_OFFSET=() BOARD_DISK=() DISK_SIZES=()
    # shellcheck disable=SC2034 # read by board.sh, called from here
    local MTD_TYPE="" MMC_CHIP=0 TEMPLATE="" key
    load_new_board
    prepare_new_dir

    ((do_build)) && build_sim "$build"
    [[ -x $build/bin/update ]] || die "$build/bin/update is missing (build it first)"
    recorder_template
    if [[ -d $dir ]]; then
        cp -a "$TEMPLATE/." "$dir/" || die "cannot copy $TEMPLATE to $dir"
    else
        [[ -d ${dir%/*}/ ]] || mkdir -p "${dir%/*}/" || die "cannot create ${dir%/*}"
        cp -a "$TEMPLATE" "$dir" || die "cannot copy $TEMPLATE to $dir"
    fi
    # shellcheck disable=SC2164 # set -e holds: the dispatcher set it
    cd "$dir"
    for key in ${trusted_keys[@]+"${trusted_keys[@]}"}; do
        cp "$key" etc/update/trusted-keys/ || die "cannot install $key"
    done
    make_device_options
    write_pseudo_files
    write_version_and_fails
    add_accounts
    return 0
}
