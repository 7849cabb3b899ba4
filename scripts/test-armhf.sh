#!/bin/bash
# The armhf tier: cross-builds the simulator build for the recorder's 32-bit ARM and
# runs its unit tests under qemu-arm, each in a fresh simulated recorder (the recorder
# itself, its programs and the installed tool come from the x86-64 build/sim, which is
# built first), then the board scenario table with the armhf tool (below). Also
# cross-builds the device build. Extra arguments go to the unit tests' ctest.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/test-armhf.sh [CTEST-ARGUMENTS...]'
    echo 'Cross-builds the simulator build for armhf and runs its unit tests and the'
    echo 'board scenario table under qemu-arm; also cross-builds the device build.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh --armhf
[[ -f build/sim/build.ninja ]] || cmake --preset sim
cmake --build --preset sim
[[ -f build/recorder-armhf/build.ninja ]] || cmake --preset recorder-armhf
cmake --build --preset recorder-armhf
[[ -f build/sim-armhf/build.ninja ]] || cmake --preset sim-armhf
cmake --build --preset sim-armhf
status=0
ctest --preset sim-armhf "$@" || status=1
# The board scenario table (tests/boards) with the armhf tool, installed in the
# recorders and packed as the package's tool, run under qemu-user through a private
# binfmt_misc handler (tests/scenario/with_binfmt.sh); the recorders' own programs and
# the test program stay the x86-64 build/sim's.
UPDATE_TEST_TOOL=$PWD/build/sim-armhf/bin/update UPDATE_TEST_EMULATOR=qemu-arm \
    ctest --preset sim -R '^(BoardUpdate|Components/BoardComponent)\.' || status=1
exit "$status"
