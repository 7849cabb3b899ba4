#!/bin/bash
# Checks that every include under src/ runs downward through the layers. What many
# layers share sits in the bottom floor, src/shared/. Prints one line per offending
# include and exits 1 when there is one. Needs no build.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/check-layers.sh'
    echo 'Checks that every include under src/ runs downward through the layers;'
    echo 'prints each offending include and exits 1 when there is one.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."

# Layer of each subsystem: a lower number is a higher layer. Subsystems of one layer
# are siblings and may not include each other. tools/ holds the host programs that
# build and inspect packages: they stand on the tool's code as the front end does.
declare -A layer=(
    [frontend]=0 [tools]=0
    [orchestration]=1
    [apply]=2
    [acquisition]=3 [flash]=3 [applets]=3 [bootenv]=3 [personalisation]=3 [package]=3
    [version]=3
    [support]=4
    [shared]=5
)

# The front end reads the command line and hands each route to the orchestration: it
# names none of the layers that fetch, check, unpack or write a package.
declare -A barred=(
    [frontend]=" apply acquisition package flash "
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
    if [[ $to == "$from" ]]; then
        continue
    fi
    if [[ ${barred[$from]-} == *" $to "* ]]; then
        echo "$file:$line: includes $target ($from hands its routes down, never to $to)"
        status=1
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
