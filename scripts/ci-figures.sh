#!/bin/bash
# Prints the CI row of docs/figures.md from the step times of one .ci/run: today's date,
# the whole run and the six largest steps.
#
#   scripts/ci-figures.sh [build/ci-times.txt]
set -euo pipefail
case ${1:-} in -h | --help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
times=${1:-build/ci-times.txt}
[[ -r $times ]] || { echo "ci-figures: cannot read $times (run .ci/run first)" >&2; exit 1; }
# Lines: "ci:  546 s (at 2100 s) STEP..."; the last step has "last step starts at".
awk -v date="$(date -u +%F)" '
    /^ci: +[0-9]+ s \(at/ {
        s = $2; at = $5; sub(/\)$/, "", at); step = $0; sub(/^ci: +[0-9]+ s \(at +[0-9]+ s\) /, "", step)
        n++; secs[n] = s; name[n] = step; if (at + 0 > end) end = at + 0
    }
    /^ci: last step starts at/ { if ($6 + 0 > end) end = $6 + 0 }
    END {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
            if (secs[j] + 0 > secs[i] + 0) { t = secs[i]; secs[i] = secs[j]; secs[j] = t; t = name[i]; name[i] = name[j]; name[j] = t }
        out = ""
        for (i = 1; i <= n && i <= 6; i++) out = out (i > 1 ? ", " : "") "`" name[i] "` " secs[i] " s"
        printf "| %s | %d min %d s (%d s, to the start of the last step) | %s |\n", date, end / 60, end % 60, end, out
    }' "$times"
