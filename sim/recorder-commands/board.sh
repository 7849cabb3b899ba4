#!/bin/bash
# A board's description (sim/boards/keyN.conf) and its flash layout from the tool's own
# tables; used by new and unit.

# Reads board description $1 (KEY=VALUE lines, # comments) into BOARD, BOARD_ENV,
# BOARD_MOUNTS, BOARD_MTD, BOARD_MMC and BOARD_DISK. It is data: nothing in it is run.
load_board() {
    local file=$1 line key value n=0
    local -a lines
    BOARD=() BOARD_ENV=() BOARD_MOUNTS=() BOARD_MTD=() BOARD_MMC=() BOARD_DISK=()
    mapfile -t lines <"$file"
    for line in ${lines[@]+"${lines[@]}"}; do
        n=$((n + 1))
        [[ -z $line || $line == \#* ]] && continue
        [[ $line == ?*=* ]] || die "$file:$n: not KEY=VALUE"
        key=${line%%=*} value=${line#*=}
        case $key in
        env-line) BOARD_ENV+=("$value") ;;
        mounts-line) BOARD_MOUNTS+=("$value") ;;
        mtd) IFS=' ' read -r -a BOARD_MTD <<<"$value" ;;
        mmc) IFS=' ' read -r -a BOARD_MMC <<<"$value" ;;
        disk) IFS=' ' read -r -a BOARD_DISK <<<"$value" ;;
        board-type | uboot-rev | cmdline | pub | new | inn | build-date | writesize)
            # shellcheck disable=SC2004 # BOARD is associative (cmd_new declares it)
            BOARD[$key]=$value ;;
        *) die "$file:$n: unknown key $key" ;;
        esac
    done
    for key in board-type uboot-rev cmdline pub new inn build-date writesize; do
        [[ -n ${BOARD[$key]+set} ]] || die "$file: no $key"
    done
    ((${#BOARD_MTD[@]} + ${#BOARD_MMC[@]} + ${#BOARD_DISK[@]})) || die "$file: no mtd, mmc or disk devices"
    for value in ${BOARD_DISK[@]+"${BOARD_DISK[@]}"}; do
        [[ $value =~ ^[a-z][a-z0-9_]*:[^:]*$ ]] || die "$file: disk device $value is not NAME:ENTRY"
    done
    [[ ${BOARD[writesize]} =~ ^[1-9][0-9]*$ ]] || die "$file: writesize is not a number"
}

# Takes the flash type and each device's size and erase size from the tool's layout
# of key $2 (boardinfo of build $1) into MTD_TYPE, MTD_SIZES, MTD_ERASE and MTD_OFFSET
# (where each device starts in the chip device; some tables start the chip entry past
# the boot area, and their partition offsets are the flash's, not the chip entry's).
load_layout() {
    local build=$1 key=$2 tool=$1/sim-tools/boardinfo word idx name offset size erase seen=""
    [[ -x $tool ]] || die "$tool is missing (build it first)"
    local -A part_size=() part_erase=() part_offset=()
    MTD_TYPE=""
    # One stream, no temporary files: a recorder per unit test makes this hot.
    while read -r word idx name offset size erase _; do
        case $word in
        key) seen=$idx ;;
        flash) MTD_TYPE=$idx ;;
        part)
            if [[ -z ${part_size[$name]+set} ]]; then
                part_size[$name]=$size
                part_erase[$name]=$erase
                part_offset[$name]=$offset
            fi ;;
        esac
    done < <("$tool" --key "$key")
    [[ $seen == "$key" ]] || die "boardinfo --key $key failed"
    [[ $MTD_TYPE == nand || $MTD_TYPE == nor || ($MTD_TYPE == emmc && ${#BOARD_MMC[@]} -gt 0) ]] ||
        die "board key $key: ${MTD_TYPE:-no} flash; only NAND, NOR and eMMC boards can be laid out yet"
    MTD_SIZES=() MTD_ERASE=() MTD_OFFSET=() MMC_SIZES=() MMC_OFFSET=() DISK_SIZES=()
    # shellcheck disable=SC2034 # read by new.sh
    MMC_CHIP=${part_size[chip]:-0}
    for name in ${BOARD_MMC[@]+"${BOARD_MMC[@]}"}; do
        [[ -n ${part_size[$name]+set} ]] || die "board key $key has no partition $name"
        MMC_SIZES+=("${part_size[$name]}")
        MMC_OFFSET+=($((part_offset[$name] - ${part_offset[chip]:-0})))
    done
    for name in ${BOARD_DISK[@]+"${BOARD_DISK[@]}"}; do
        name=${name#*:}
        if [[ -z $name ]]; then
            DISK_SIZES+=(0)  # a device the tables give no size
            continue
        fi
        [[ -n ${part_size[$name]+set} ]] || die "board key $key has no partition $name"
        DISK_SIZES+=("${part_size[$name]}")
    done
    for name in ${BOARD_MTD[@]+"${BOARD_MTD[@]}"}; do
        [[ -n ${part_size[$name]+set} ]] || die "board key $key has no partition $name"
        MTD_SIZES+=("${part_size[$name]}")
        MTD_ERASE+=("${part_erase[$name]}")
        MTD_OFFSET+=($((part_offset[$name] - ${part_offset[chip]:-0})))
    done
}

# True when the board's first flash device is its whole chip: the others are then
# windows of it, as the kernel's partitions are.
chip_has_windows() { [[ ${BOARD_MTD[0]:-} == chip ]]; }

make_flash() {
    local dir=$1 build=$2 n=$3
    shift 3
    local path=$dir/dev/mtd$n size=$((MTD_SIZES[n]))
    local init=$build/sim-tools/flashinit
    if [[ -x $init ]] && ((n > 0)) && chip_has_windows; then
        set -- --window-of mtd0 --offset $((MTD_OFFSET[n])) "$@"
    fi
    if [[ -x $init ]]; then
        "$init" "$path" --type "$MTD_TYPE" --size "$size" --erasesize $((MTD_ERASE[n])) \
            --writesize "${BOARD[writesize]}" "$@" || die "flashinit failed for /dev/mtd$n"
    else
        # Without the flash model only a blank sparse image can be offered.
        truncate -s "$size" "$path"
    fi
}

write_proc_mtd() {
    local n
    echo "dev:    size   erasesize  name"
    for n in "${!BOARD_MTD[@]}"; do
        printf 'mtd%d: %8.8x %8.8x "%s"\n' "$n" "$((MTD_SIZES[n]))" "$((MTD_ERASE[n]))" \
            "${BOARD_MTD[n]}"
    done
}
