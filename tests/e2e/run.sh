#!/usr/bin/env bash
# Runs one driver script in a fresh data folder: headless, or in an offscreen window when the script's
# first line is "# offscreen". When SCRIPT.expected exists, the script's standard output must equal it.
# A script may refer to the run's folder as $RUN (screenshots); the folder is removed afterwards. The game
# runs offline, so that a configuration server listening on this machine cannot switch ads on under a script.
set -euo pipefail
game=$1
script=$2
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
mode=(--headless --offline)
if head -n 1 "$script" | grep -q '^# offscreen'; then
  mode=(--offline)
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
fi
sed "s|\$RUN|$run|g" "$script" > "$run/script"
(cd "$run" && "$game" "${mode[@]}" --script "$run/script" --data-dir "$run/save") > "$run/stdout"
expected="${script%.script}.expected"
if [ -f "$expected" ]; then
  diff -u "$expected" "$run/stdout"
fi
if [ -x "${script%.script}.check" ]; then
  "${script%.script}.check" "$run"
fi
