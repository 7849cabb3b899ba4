#!/bin/bash
# Checks that every include under src/ runs downward through the layers, or to one of
# the shared headers any layer may use. Prints one line per offending include and exits
# 1 when there is one. Needs no build.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

# Layer of each subsystem: a lower number is a higher layer. Subsystems of one layer
# are siblings and may not include each other.
declare -A layer=(
    [frontend]=0
    [orchestration]=1
    [apply]=2
    [acquisition]=3 [flash]=3 [applets]=3 [bootenv]=3 [personalisation]=3 [package]=3
    [version]=3
    [support]=4
)

# Types and helpers many subsystems use: declared here, included from anywhere.
declare -A shared=(
    [frontend/update_request.h]=1
    [frontend/relaunch_encoders.h]=1
    [orchestration/update_status.h]=1
    [orchestration/progress_file.h]=1
    [apply/update_pass.h]=1
    [acquisition/download_stat.h]=1
    [flash/layout.h]=1
    [package/package_format.h]=1
    [package/subimage_table.h]=1
    [package/head_fields.h]=1
    [package/crc.h]=1
    [bootenv/nvram_item.h]=1
    [version/ver_cmp.h]=1
    [version/recorded_versions.h]=1
    # The board probes: the upgrade decision and the boot environment decision read them.
)

status=0
while IFS=: read -r file line text; do
    from=${file#src/}
    from=${from%%/*}
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    if [[ $target != */* ]]; then
        continue  # beside the including file: its own subsystem
    fi
    to=${target%%/*}
    if [[ -z ${layer[$from]+x} ]]; then
        echo "$file:$line: lies in $from, which has no layer"
        status=1
        continue
    fi
    if [[ -z ${layer[$to]+x} ]]; then
        echo "$file:$line: includes $target ($to is not a subsystem of src/)"
        status=1
        continue
    fi
    if [[ $to == "$from" || -n ${shared[$target]+x} ]]; then
        continue
    fi
    if ((layer[$to] > layer[$from])); then
        continue
    fi
    if ((layer[$to] == layer[$from])); then
        echo "$file:$line: includes $target (sibling $to of $from)"
    else
        echo "$file:$line: includes $target (layer $to above $from)"
    fi
    status=1
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src)

exit "$status"
