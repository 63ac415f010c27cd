#!/usr/bin/env bash
# The game in battle against the floor program (bench_present_floor quad), alternating, several
# rounds at each window size, on a virtual X server of its own with the software GL driver.
# In battle Return is pressed every 0.45 s; each side's whole-process CPU (user + system, all
# threads) is read from /proc over the same window of time, and each one's loop intervals
# over that window come from the file VORN_FRAME_TIMES names (both write it when they stop).
# Prints CPU, loop interval p99 and how the two compare, and before that each one's
# start-up: exec to the first picture in its window.
# Usage: bench/present_floor.sh [build dir] [rounds] [seconds per window]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
seconds=${3:-10}
game=$build/bin/vorn
floor=$build/bin/bench_present_floor
watch=$build/bin/bench_first_picture
[ -x "$game" ] && [ -x "$floor" ] && [ -x "$watch" ] || { echo "build the game and the benchmarks first" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state VORN_DATA_DIR=$build/bin/assets

ticks=$(getconf CLK_TCK)
# CPU seconds a process has used so far, all its threads.
cpu() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }
# CPU per cent of one core over $seconds, after a second to settle.
measure() {
  sleep 1
  local before after
  before=$(cpu "$1")
  if [ "${2:-}" = battle ]; then
    local end=$((SECONDS + seconds))
    while [ $SECONDS -lt $end ]; do
      xdotool keydown Return; sleep 0.05; xdotool keyup Return; sleep 0.4
    done
  else
    sleep "$seconds"
  fi
  after=$(cpu "$1")
  awk -v a="$after" -v b="$before" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (a - b) / s }'
}

# The 99th percentile of the intervals of the last $seconds before the program stopped (the
# index the floor uses for its own figure), in ms.
p99() {
  awk -v s="$seconds" '{ v[NR] = $1 } END {
    for (i = NR; i > 0 && total < s * 1000; --i) { print v[i]; total += v[i] } }' "$work/frames.txt" |
    sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", NR ? v[int(NR * 99 / 100) + 1] : 0 }'
}

# "CPU p99" of one run; the program is stopped as the window closes, and writes its intervals.
stopAndReport() {
  local cpu=$2
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  echo "$cpu $(p99)"
}

floorRun() {
  rm -f "$work/frames.txt"
  VORN_FRAME_TIMES=$work/frames.txt "$floor" quad "$1" "$2" $((seconds + 5)) >/dev/null &
  local pid=$!
  pids+=($pid)
  stopAndReport $pid "$(measure $pid)"
}

gameRun() {
  rm -f "$work/frames.txt"
  VORN_FRAME_TIMES=$work/frames.txt "$game" --windowed >"$work/game.out" 2>&1 &
  local pid=$!
  pids+=($pid)
  local win
  win=$(timeout 30 xdotool search --sync --name '^vorn$' | head -n1)
  xdotool windowsize "$win" "$1" "$2"
  xdotool windowfocus "$win"
  sleep 1
  # Held for a few frames: the title's prompt starts the battle.
  xdotool keydown space; sleep 0.1; xdotool keyup space
  sleep 1
  stopAndReport $pid "$(measure $pid battle)"
}

# Milliseconds from exec to the window's first picture (its centre not black), seen from outside.
startup() {
  local title=$1
  shift
  "$watch" "$title" >"$work/seen" &
  local watcher=$!
  sleep 0.3
  local t0
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  wait $watcher || true
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  awk -v a="$(cat "$work/seen")" -v b="$t0" 'BEGIN { printf "%.0f", (a - b) / 1e6 }'
}

for round in $(seq "$rounds"); do
  g=$(startup vorn "$game" --windowed)
  f=$(startup vorn-floor "$floor" quad 1280 720 5)
  echo "start-up round $round: game $g ms, floor $f ms, game/floor $(awk -v g="$g" -v f="$f" 'BEGIN { printf "%.2f", g / f }')"
done

for size in "1280 720" "1920 1080"; do
  set -- $size
  ratios=()
  for round in $(seq "$rounds"); do
    read -r g gp <<<"$(gameRun "$1" "$2")"
    read -r f fp <<<"$(floorRun "$1" "$2")"
    r=$(awk -v g="$g" -v f="$f" 'BEGIN { printf "%.2f", g / f }')
    d=$(awk -v g="$gp" -v f="$fp" 'BEGIN { printf "%+.2f", g - f }')
    ratios+=("$r")
    echo "${1}x${2} round $round: CPU game ${g} %, floor ${f} %, game/floor $r;" \
      "loop interval p99 game ${gp} ms, floor ${fp} ms, game - floor $d ms"
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk -v s="${1}x${2}" '{ v[NR] = $1 } END {
    printf "%s game/floor CPU: min %s, median %s, max %s\n", s, v[1], v[int((NR + 1) / 2)], v[NR] }'
done
