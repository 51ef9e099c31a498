#!/usr/bin/env bash
# Runs one driver script headless in a fresh data folder; when SCRIPT.expected exists, the script's
# standard output must equal it.
set -euo pipefail
game=$1
script=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/stdout"
(cd "$data" && "$game" --headless --script "$script" --data-dir "$data/save") > "$out"
expected="${script%.script}.expected"
if [ -f "$expected" ]; then
  diff -u "$expected" "$out"
fi
