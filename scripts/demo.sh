#!/bin/bash
# Brings up a simulated recorder and runs the tool on it: its usage text and its
# version report. DIR defaults to /dev/shm/rec.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
dir=${1:-/dev/shm/rec}
scripts/install-deps.sh >/dev/null
sim/recorder new "$dir"
sim/recorder run "$dir" update -h
sim/recorder run "$dir" update -v
