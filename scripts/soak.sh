#!/usr/bin/env bash
# Soaks windowed play: the game runs in an offscreen window (SDL's offscreen driver over Mesa's software
# GL) through the menus and the first mission, won, failed by a civilian's death, restarted and failed by
# the target's escape, over and over for MINUTES (default 30), and its resident memory (VmRSS) is sampled
# every 30 seconds (SOAK_SAMPLE_SECONDS) into rss.csv: seconds since the start, kilobytes, the scene.
#
# It fails (exit 1) when the game stops before the time is up, or when memory still grows after the
# warm-up (the first 5 minutes; the first third of a run shorter than 15 minutes): the samples after it
# are split into an earlier and a later half, and the later half's highest sample may exceed the earlier
# half's by at most 16 MB or 5 %, whichever is more. Memory rises and falls as scenes load, so the peaks
# are compared, not single samples. Any sample above SOAK_MAX_MB (default 400) fails it too: the game
# needs about 210 MB, and a driver that holds frame after frame fills up within a minute (by as much as
# the machine's load slows its drawing down), then stays flat.
#
#   scripts/soak.sh [MINUTES]
#
# LONGSHOT_BINARY=/path/to/longshot soaks another build (otherwise the Release build is built first);
# SOAK_DIR=DIR keeps the CSV, the script and the game's output there (default build/soak/<date-time>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
interval=${SOAK_SAMPLE_SECONDS:-30}
ceilingMb=${SOAK_MAX_MB:-400}
if ! [[ $minutes =~ ^[0-9]+$ ]] || (( minutes < 1 )); then
  echo "usage: scripts/soak.sh [MINUTES] (a whole number of minutes, at least 1)" >&2
  exit 2
fi
if ! [[ $interval =~ ^[0-9]+$ ]] || (( interval < 1 )); then
  echo "SOAK_SAMPLE_SECONDS must be a whole number of seconds, at least 1" >&2
  exit 2
fi

game=${LONGSHOT_BINARY:-}
if [ -z "$game" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" --target longshot >/dev/null
  game=$root/build/release/longshot
fi
dir=${SOAK_DIR:-$root/build/soak/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$dir"
rm -rf "$dir/save"

# One block starts and ends on the main menu. The mission screen's start and the restart spend two
# energy points, more than time gives back in a block, and the energy popup's refill buys them back at
# the end; the diamonds for that come from the sandbox store every twentieth block. The game plays far
# below ten times real time offscreen, so four blocks a minute never run out.
{
  echo "wait 4"
  echo "expect-scene MainMenu"
  for ((block = 0; block < minutes * 4 + 4; ++block)); do
    echo "scene"
    if (( block % 20 == 0 )); then
      cat <<'EOF'
press **/StoreBtn
active **/StorePopup
press **/purplegem
press **/ConfirmBtn
wait 1.5
key back
wait 1
EOF
    fi
    cat <<'EOF'
wait 60
press **/PlayBtn
wait 1
expect-scene WeaponScreen
scene
wait 20
press **/PlayBtn
wait 1
expect-scene MissionScreen
scene
wait 30
select-mission 0 0 0
press **/StartBtn
frames 2
expect-scene PlayScene
scene
press **/PlayBtn
frames 30
aim tag:Target head
press **/FireBtn
wait 12
active **/SucceedPanel
press **/SucceedPanel/MissionsBtn
frames 2
expect-scene MissionScreen
scene
wait 10
select-mission 0 0 0
load PlayScene
scene
press **/PlayBtn
frames 30
aim tag:Citizen body
press **/FireBtn
frames 20
aim tag:Citizen body
press **/FireBtn
wait 3.5
active **/FailedPanel
press **/FailedPanel/RestartBtn
frames 2
expect-scene PlayScene
press **/PlayBtn
wait 120
active **/FailedPanel
press **/FailedPanel/WeaponsBtn
frames 2
expect-scene WeaponScreen
scene
wait 5
key back
key back
press **/YesBtn
frames 2
expect-scene MainMenu
press **/EnergyBtn
press **/RefillBtn
wait 1
expect-pref UserEnergy "5"
EOF
  done
} > "$dir/soak.script"

echo "soak: $minutes min of $game, samples every $interval s in $dir/rss.csv"
echo "seconds,rss_kb,scene" > "$dir/rss.csv"
# Line by line, so that each sample can name the scene shown.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  stdbuf -oL "$game" --offline --script "$dir/soak.script" --data-dir "$dir/save" > "$dir/stdout" 2> "$dir/stderr" &
pid=$!
trap 'kill -KILL "$pid" 2>/dev/null || true' EXIT

start=$SECONDS
completed=0
for ((t = 0; t <= minutes * 60; t += interval)); do
  while (( SECONDS - start < t )); do sleep 1; done
  # A game that has ended (a zombie until it is waited for) has no VmRSS.
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  if [ -z "$rss" ]; then break; fi
  scene=$(grep -E '^[0-9]+ [A-Za-z]+$' "$dir/stdout" | tail -n 1 | cut -d' ' -f2 || true)
  echo "$t,$rss,$scene" >> "$dir/rss.csv"
  printf '%6d s %8d KB  %s\n' "$t" "$rss" "$scene"
  if (( t + interval > minutes * 60 )); then completed=1; fi
done
early=""
if (( !completed )); then
  code=0
  wait "$pid" || code=$?
  early="the game stopped after $((SECONDS - start)) s (exit code $code)"
fi
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
trap - EXIT

blocks=$(grep -c '^[0-9]* MainMenu$' "$dir/stdout" || true)
echo "soak: $blocks visits of the main menu"
if [ -n "$early" ]; then
  echo "soak: FAILED: $early; the end of its output:" >&2
  tail -n 5 "$dir/stdout" "$dir/stderr" >&2
  exit 1
fi

warmup=$(( minutes >= 15 ? 300 : minutes * 60 / 3 ))
awk -F, -v warmup="$warmup" -v ceiling=$((ceilingMb * 1024)) '
  NR > 1 {
    if ($2 > highest) highest = $2
    if ($1 >= warmup) rss[n++] = $2
  }
  END {
    if (highest > ceiling) {
      printf "soak: FAILED: %d MB resident, above the %d MB ceiling\n", highest / 1024, ceiling / 1024
      exit 1
    }
    if (n < 4) {
      printf "soak: FAILED: %d samples after the warm-up of %d s, too few to judge\n", n, warmup
      exit 1
    }
    half = int(n / 2)
    for (i = 0; i < n; ++i) {
      if (i < half && rss[i] > before) before = rss[i]
      if (i >= half && rss[i] > after) after = rss[i]
    }
    allowed = before * 0.05 > 16384 ? before * 0.05 : 16384
    printf "soak: after the warm-up the peak went from %.1f MB to %.1f MB (at most +%.1f MB allowed)\n",
           before / 1024, after / 1024, allowed / 1024
    if (after - before > allowed) { print "soak: FAILED: memory keeps growing"; exit 1 }
    print "soak: flat"
  }' "$dir/rss.csv"
