#!/usr/bin/env bash
# The fleet recipe of docs/fleet.md on this machine: GNU Parallel hands the shared price files,
# two names a job, to two local job slots ("--sshlogin :" is this machine as a login), each job
# scans its names from stdin, and the concatenated lines must be those of one scan of all the
# files, sorted alike.
# Usage: FleetRecipeTest.sh KORVANE_CLI RULES SHARED_DIR
set -euo pipefail
cli=$1 rules=$2 shared=$3
prices=$shared/data/prices
if ! ls "$prices"/*.csv >/dev/null 2>&1; then
    echo "no shared price files at $prices: skipped"
    exit 77
fi
# scripts/setup.sh installs it: a missing one is a broken set-up, not a reason to skip.
command -v parallel >/dev/null || { echo "GNU Parallel is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ls "$prices"/*.csv >"$work/files"
parallel --will-cite -j2 --sshlogin : --pipe -N2 "$cli" scan --jsonl --jobs 1 --rules "$rules" - \
    <"$work/files" >"$work/merged.jsonl"
"$cli" scan --jsonl --rules "$rules" - <"$work/files" >"$work/single.jsonl"
sort "$work/merged.jsonl" >"$work/merged.sorted"
sort "$work/single.jsonl" >"$work/single.sorted"
files=$(wc -l <"$work/files")
lines=$(wc -l <"$work/single.sorted")
if [ "$files" -ne "$lines" ]; then
    echo "one scan printed $lines lines for $files files" >&2
    exit 1
fi
diff "$work/merged.sorted" "$work/single.sorted"
echo "the merged lines of $files files equal one scan's"
