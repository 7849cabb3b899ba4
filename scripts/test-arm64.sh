#!/bin/bash
# The arm64 checks of the package checksum: cross-builds its methods and their test
# program for 64-bit ARM (the crc-arm64 preset, nothing else of the tool) and runs it
# under qemu-aarch64 twice, with the PMULL method the emulated CPU gets and with the
# table method asked for, each against the bit-by-bit definition. Extra arguments go to
# ctest.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/test-arm64.sh [CTEST-ARGUMENTS...]'
    echo 'Cross-builds the package checksum for arm64 and runs its tests under qemu-aarch64.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh --arm64
[[ -f build/crc-arm64/build.ninja ]] || cmake --preset crc-arm64
cmake --build --preset crc-arm64
ctest --preset crc-arm64 "$@"
