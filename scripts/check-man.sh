#!/bin/bash
# Renders each man page given with man-db, as a reader would, and fails on any
# warning of the formatter or a page without the sections every page has.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    echo 'usage: scripts/check-man.sh PAGE...'
    echo 'Renders each man page as a reader would and fails on a formatter warning'
    echo 'or a missing NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS, EXAMPLES or SEE ALSO.'
    exit 0
fi
status=0
for page in "$@"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
    if [[ -n $warnings ]]; then
        echo "$page: $warnings"
        status=1
    fi
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
        if ! grep -q "^$section\$" <<<"$text"; then
            echo "$page: no $section section"
            status=1
        fi
    done
done
exit "$status"
