#!/bin/bash
# The per-board tier: the NOR board (key 3) and the eMMC board (key 11), each with a
# build of its own (the tool, the recorder's programs, mkpackage and the board scenario
# table, nothing else), run the board scenario table on recorders of that board.
# Extra arguments go to each ctest run; the status is 1 when either board failed.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/test-boards.sh [CTEST-ARGUMENTS...]'
    echo 'Builds the NOR (key 3) and eMMC (key 11) boards and runs the board scenario'
    echo 'table on each; exits 1 when either failed.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh
status=0
for key in 3 11; do
    [[ -f build/sim-key$key/build.ninja ]] || cmake --preset "sim-key$key"
    cmake --build --preset "sim-key$key"
    ctest --preset "sim-key$key" "$@" || status=1
done
exit "$status"
