#!/bin/bash
# Builds the simulator build and runs the whole test suite (ctest's summary last).
# Extra arguments go to ctest, e.g. scripts/test.sh -R flash.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/test.sh [CTEST-ARGUMENTS...]'
    echo 'Builds the simulator build and runs the whole test suite, e.g.'
    echo 'scripts/test.sh -R flash.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh
[[ -f build/sim/build.ninja ]] || cmake --preset sim
cmake --build --preset sim
exec ctest --preset sim "$@"
