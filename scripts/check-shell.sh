#!/bin/bash
# Runs shellcheck over every shell script of the tree: the files git knows whose
# first line starts a shell (scripts/*.sh, .ci/run, sim/recorder, sim/netns, the
# recorder's init and busybox wrapper, ...).
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/check-shell.sh'
    echo 'Runs shellcheck over every shell script git knows of.'
    exit 0
fi
cd "$(dirname "$(readlink -f "$0")")/.."
scripts=()
while IFS= read -r -d '' f; do
    [[ -f $f && ! -L $f ]] || continue
    IFS= read -r first <"$f" || true
    [[ $first =~ ^#!.*[/[:space:]](ba|da|a)?sh([[:space:]]|$) ]] && scripts+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard)
((${#scripts[@]})) || { echo "check-shell: no shell scripts found" >&2; exit 1; }
shellcheck -- "${scripts[@]}"
echo "check-shell: ${#scripts[@]} scripts pass shellcheck"
