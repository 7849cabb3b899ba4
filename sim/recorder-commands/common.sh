#!/bin/bash
# shellcheck disable=SC2034 # the settings below are read by the command files
# What every command of sim/recorder shares: the tree's places, the board descriptions'
# defaults and the small helpers. Sourced by sim/recorder, which set SIM_DIR and REPO.

SKEL=$SIM_DIR/skel
DEFAULT_BUILD=$REPO/build/sim
# Variables that reach the programs inside besides the fixed environment: the
# sanitizers' options, so that a report ends a program inside as it would outside,
# and the tests' shortened waits (src/support/test_pause.h).
PASSED_ENV="ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UPDATE_TEST_PAUSE"
INSIDE_PATH=/bin:/sbin:/usr/bin:/usr/sbin

# The busybox applet links live in sim/skel/bin.
SBIN_TOOLS="nandwrite nandwrite_mboot ubiupdatevol"
BIN_TOOLS="mmcwrite mkfs.ext4 flash_tool loadtools mt runas"
# An account made by new --account NAME:UID is UID inside and ACCOUNT_ID_BASE + UID
# on the host, where no account of that number is expected.
ACCOUNT_ID_BASE=${SIM_RECORDER_ACCOUNT_BASE:-200000}

# Board descriptions (sim/boards/keyN.conf): a board's defaults and its flash devices.
# Partition sizes, erase size and flash type come from the tool's own tables
# (BUILD/sim-tools/boardinfo), never from here.
BOARDS=$SIM_DIR/boards
DEFAULT_BOARD_KEY=7

# The board a build's tool is made for (its BOARD_LAYOUT_KEY), or the default when the
# build is not configured yet.
build_board_key() {
    local line
    REPLY=$DEFAULT_BOARD_KEY
    [[ -f $1/CMakeCache.txt ]] || return 0
    while IFS= read -r line; do
        if [[ $line == BOARD_LAYOUT_KEY:*=* ]]; then
            REPLY=${line#*=}
            return 0
        fi
    done <"$1/CMakeCache.txt"
}

die() {
    echo "recorder: $*" >&2
    exit 2
}

is_recorder() { [[ -d $1/.sim ]]; }

# Fails unless option $1 has a value ($# counts the option and what follows it).
need_value() { (($2 >= 2)) || die "option $1 needs a value"; }

# Sets REPLY to the build recorder $1 came from.
recorder_build() {
    local dir=$1
    [[ -f $dir/.sim/build ]] || die "$dir has no recorded build"
    IFS= read -r REPLY <"$dir/.sim/build"
}

rm_tree() {
    local dir=$1
    is_recorder "$dir" || die "$dir is not a recorder: not removed"
    rm -rf --one-file-system "$dir"
}
