#!/bin/bash
# Fails when a C++ source or header of the tree differs from the repository's
# .clang-format; names the files. --fix formats them in place instead.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
    'src/*.cpp' 'src/*.h' 'sim/*.cpp' 'sim/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h')
((${#files[@]})) || { echo "check-format: no C++ files found" >&2; exit 1; }
case ${1:-} in
--fix) exec clang-format -i -- "${files[@]}" ;;
"") ;;
-h | --help)
    echo "usage: scripts/check-format.sh [--fix]"
    echo "Fails when a C++ file differs from .clang-format; --fix formats them in place."
    exit 0
    ;;
*) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac
if ! clang-format --dry-run -Werror -- "${files[@]}"; then
    echo "check-format: run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
