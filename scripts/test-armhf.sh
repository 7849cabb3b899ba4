#!/bin/bash
# The armhf tier: cross-builds the simulator build for the recorder's 32-bit ARM and
# runs its unit tests under qemu-arm, each in a fresh simulated recorder (the recorder
# itself, its programs and the installed tool come from the x86-64 build/sim, which is
# built first). Also cross-builds the device build. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh --armhf
[[ -f build/sim/build.ninja ]] || cmake --preset sim
cmake --build --preset sim
[[ -f build/recorder-armhf/build.ninja ]] || cmake --preset recorder-armhf
cmake --build --preset recorder-armhf
[[ -f build/sim-armhf/build.ninja ]] || cmake --preset sim-armhf
cmake --build --preset sim-armhf
exec ctest --preset sim-armhf "$@"
