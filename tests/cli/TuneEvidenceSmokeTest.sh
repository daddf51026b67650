#!/usr/bin/env bash
# The lab writes the evidence terms of a few tuning series and the offline search fits a
# confidence model on them and reports the structureless series' primaries.
set -euo pipefail
cli=$1 rules=$2 tool=$3
command -v python3 >/dev/null || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cli" quality --rules "$rules" --set tuning --count 12 --walks 0 --structureless 4 \
    --evidence-terms "$dir/terms.csv" >/dev/null
out=$(python3 "$tool" "$dir/terms.csv" --variant open-both)
echo "$out"
grep -q '^open-both: [0-9]* runs; shipped weights first' <<<"$out"
grep -q '^confidence: a -\?[0-9.]* n0 ' <<<"$out"
grep -q '^structureless primaries: median ' <<<"$out"
