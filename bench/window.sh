#!/usr/bin/env bash
# The real window's cost in each state a lesson leaves it in, side by side
# with a bare SDL program doing the least it can for the same state (not a
# test; see docs/window.md). Starts its own Xvfb (1600 x 1200), drives kavent
# with xdotool, and prints CPU (utime + stime of the process, all threads,
# from /proc/PID/stat), presents per second (an LD_PRELOAD shim on
# SDL_RenderPresent) and exec -> first picture.
#
#   bench/window.sh [-f] [-s SECONDS] [-r REPEATS] [-n RUNS] [-p PROGRAM] [-c PROGRAM]
#                   [-R "RENDERER..."] [-D DISPLAY]
#     -f  exec -> first picture only, the starts of every program and renderer
#         taken in turn (a shared machine's load changes by the minute)
#     -c  with -f: another kavent to compare (an older build)
#     -R  with -f: SDL render drivers to compare ("software opengl")
#     -s  seconds measured per state (20)
#     -r  how often the states are measured; the median is printed (1)
#     -n  starts measured for exec -> first picture; the median is printed (9)
#     -p  the kavent to measure (build/release/kavent)
#     -D  the X display number for Xvfb (default: a free one)
#     -g  instead: the longest time between two presents while F12 stops a
#         recording of SECONDS (the chain pushed to and fro all along), beside
#         the longest in the 5 s before the stop
#   SDL_RENDER_DRIVER, if set, is passed on to both programs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=20
repeats=1
runs=9
program="$root/build/release/kavent"
display=""
first_only=0
gap_seconds=0
other=""
renderers=""
while getopts "fs:r:n:p:c:R:D:g:h" opt; do
  case "$opt" in
    f) first_only=1 ;;
    c) other="$OPTARG" ;;
    R) renderers="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    r) repeats="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    p) program="$OPTARG" ;;
    D) display="$OPTARG" ;;
    g) gap_seconds="$OPTARG" ;;
    *) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
for tool in Xvfb xdotool cc pkg-config; do
  command -v "$tool" >/dev/null || { echo "window.sh: $tool is not installed" >&2; exit 2; }
done
[ -x "$program" ] || { echo "window.sh: no program at $program (cmake --build --preset release)" >&2; exit 2; }

work="$(mktemp -d /tmp/kavent-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC -o "$work/present_shim.so" "$root/bench/window/present_shim.c" -ldl
cc -O2 -DLAUNCHER -o "$work/launch" "$root/bench/window/present_shim.c"
# shellcheck disable=SC2046
cc -O2 -o "$work/bare_sdl" "$root/bench/window/bare_sdl.c" $(pkg-config --cflags --libs sdl2)

# -noreset: xdotool's clients come and go, and a server that resets when its
# last client leaves drops a program connecting meanwhile.
if [ -n "$display" ]; then
  Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  pids+=("$!")
else
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  display="$(tr -d '\n' <"$work/display")"
fi
export DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
xdotool mousemove 1599 1199
ticks_per_second="$(getconf CLK_TCK)"

# counters FILE: exec_ns first_picture_ns presents uploads
counters() { od -An -t d8 -N 32 "$1" | tr -s ' \n' ' '; }
field() { counters "$1" | awk -v i="$2" '{print $i}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# start NAME ARGS...: starts a program under the shim; sets started_pid.
start() {
  local name="$1"
  shift
  LD_PRELOAD="$work/present_shim.so" "$work/launch" "$work/$name.counters" "$@" \
    >>"$work/$name.log" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# first_picture_ms NAME: waits for the first picture, prints exec -> it.
first_picture_ms() {
  local file="$work/$1.counters"
  for _ in $(seq 400); do
    if [ -s "$file" ] && [ "$(field "$file" 2)" != 0 ]; then
      counters "$file" | awk '{printf "%.1f\n", ($2 - $1) / 1e6}'
      return
    fi
    sleep 0.025
  done
  echo "window.sh: $1 showed no picture" >&2
  echo "-"
}

# measure NAME PID: CPU % and presents per second over the measured time.
measure() {
  local file="$work/$1.counters"
  local t1 p1 t2 p2
  t1="$(cpu_ticks "$2")"
  p1="$(field "$file" 3)"
  sleep "$seconds"
  t2="$(cpu_ticks "$2")"
  p2="$(field "$file" 3)"
  awk -v t="$((t2 - t1))" -v hz="$ticks_per_second" -v s="$seconds" -v p="$((p2 - p1))" \
    'BEGIN {printf "%.2f %.2f\n", 100 * t / hz / s, p / s}'
}

find_window() {
  for _ in $(seq 200); do
    local id
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.05
  done
  echo "window.sh: no window \"$1\"" >&2
  exit 1
}

key() {
  for k in "$@"; do
    xdotool key --window "$window" "$k"
    sleep 0.2
  done
}

declare -A results
record() { results["$1"]+="$2"$'\n'; }

# Pushes the gripped element to and fro (the chain keeps moving).
agitate() {
  while :; do
    xdotool mousemove --window "$window" 80 560
    sleep 0.05
    xdotool mousemove --window "$window" 20 560
    sleep 0.05
  done
}

# The longest time between presents since the last zero_gap, in ms.
zero_gap() { printf '\0\0\0\0\0\0\0\0' | dd of="$work/$1.counters" bs=1 seek=48 conv=notrunc status=none; }
longest_gap_ms() { od -An -t d8 -j 48 -N 8 "$work/$1.counters" | awk '{printf "%.1f\n", $1 / 1e6}'; }

if [ "$gap_seconds" != 0 ]; then
  # The recording's files go into the program's directory.
  program="$(realpath "$program")"
  cd "$work"
  start kavent "$program"
  pid=$started_pid
  first_picture_ms kavent >/dev/null
  window="$(find_window "KAVENT 1 L")"
  xdotool windowfocus "$window" || true
  sleep 2
  key F12
  agitate &
  agitator=$!
  sleep "$((gap_seconds > 5 ? gap_seconds - 5 : 0))"
  zero_gap kavent
  sleep 5
  before="$(longest_gap_ms kavent)"
  zero_gap kavent
  key F12
  sleep 3
  after="$(longest_gap_ms kavent)"
  kill "$agitator"
  wait "$agitator" 2>/dev/null || true
  stop "$pid"
  echo "a recording of $gap_seconds s, the chain pushed to and fro:"
  echo "  longest time between presents in the 5 s before F12: $before ms"
  echo "  longest time between presents from F12 on (3 s):     $after ms"
  grep -h "recording" "$work/kavent.log" || true
  exit 0
fi

if [ "$first_only" = 1 ]; then
  # Every configuration once per round, so that each sees the same load.
  configs=()
  for renderer in ${renderers:-default}; do
    configs+=("$renderer kavent $program" "$renderer bare $work/bare_sdl first")
    [ -n "$other" ] && configs+=("$renderer other $other")
  done
  for config in "${configs[@]}"; do : >"$work/$(echo "$config" | awk '{print $1 "-" $2}').first"; done
  echo "first pictures ($runs rounds of ${#configs[@]}) ..." >&2
  for _ in $(seq "$runs"); do
    for config in "${configs[@]}"; do
      read -r renderer name command <<<"$config"
      # shellcheck disable=SC2086
      if [ "$renderer" = default ]; then
        start "$name" $command
      else
        SDL_RENDER_DRIVER="$renderer" start "$name" $command
      fi
      first_picture_ms "$name" >>"$work/$renderer-$name.first"
      stop "$started_pid"
    done
  done
  echo "exec -> first picture, median of $runs (ms):"
  for config in "${configs[@]}"; do
    read -r renderer name command <<<"$config"
    printf '  %-10s %-7s %8s   %s\n' "$renderer" "$name" "$(median <"$work/$renderer-$name.first")" \
      "${command%% *}"
  done
  exit 0
fi
for repeat in $(seq "$repeats"); do
  echo "states, pass $repeat of $repeats ($seconds s each) ..." >&2
  start kavent "$program"
  pid=$started_pid
  first_picture_ms kavent >/dev/null
  window="$(find_window "KAVENT 1 L")"
  xdotool windowfocus "$window" || true
  sleep 2
  record "experiment mode, pointer still, chain at rest" "$(measure kavent "$pid")"
  agitate &
  agitator=$!
  sleep 1
  record "experiment mode, chain moving" "$(measure kavent "$pid")"
  kill "$agitator"
  wait "$agitator" 2>/dev/null || true
  key Escape
  xdotool mousemove --window "$window" 600 600
  sleep 1
  record "main loop idle, pointer still" "$(measure kavent "$pid")"
  # "  Startwerte " -> "Puls von links", then "Rechenservice" -> "Nonstop - Lauf".
  key Escape Right Right Right Return
  key Down Return
  sleep 0.5
  key Escape
  for _ in 1 2 3 4 5 6; do key Right; done
  key Return
  for _ in 1 2 3 4 5 6 7 8 9; do key Down; done
  key Return
  sleep 1
  record "nonstop run, a pulse travelling" "$(measure kavent "$pid")"
  key space
  sleep 0.5
  key Escape Return
  sleep 1
  record "a pull-down menu open, idle" "$(measure kavent "$pid")"
  stop "$pid"

  start bare "$work/bare_sdl" idle
  pid=$started_pid
  first_picture_ms bare >/dev/null
  sleep 1
  record "bare: idle" "$(measure bare "$pid")"
  stop "$pid"
  start bare "$work/bare_sdl" present 60
  pid=$started_pid
  first_picture_ms bare >/dev/null
  sleep 1
  record "bare: upload and present, 60/s" "$(measure bare "$pid")"
  stop "$pid"
  moving_rate="$(echo "${results["experiment mode, chain moving"]}" | awk 'NF {r = $2} END {print r}')"
  start bare "$work/bare_sdl" present "$moving_rate"
  pid=$started_pid
  first_picture_ms bare >/dev/null
  sleep 1
  record "bare: upload and present, chain-moving rate" "$(measure bare "$pid")"
  stop "$pid"
done

echo "first pictures ($runs starts each) ..." >&2
kavent_first="$work/kavent.first"
bare_first="$work/bare.first"
: >"$kavent_first"
: >"$bare_first"
for _ in $(seq "$runs"); do
  start kavent "$program"
  first_picture_ms kavent >>"$kavent_first"
  stop "$started_pid"
  start bare "$work/bare_sdl" first
  first_picture_ms bare >>"$bare_first"
  stop "$started_pid"
done

kf="$(median <"$kavent_first")"
bf="$(median <"$bare_first")"

cpu() { echo "${results["$1"]}" | awk 'NF {print $1}' | median; }
rate() { echo "${results["$1"]}" | awk 'NF {print $2}' | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

bare_idle="$(cpu "bare: idle")"
bare_60="$(cpu "bare: upload and present, 60/s")"
bare_moving="$(cpu "bare: upload and present, chain-moving rate")"
echo
echo "kavent: $program   renderer: ${SDL_RENDER_DRIVER:-default}   $seconds s per state, median of $repeats"
printf '%-46s %9s %11s %9s %7s\n' "state" "CPU %" "presents/s" "bare %" "ratio"
row() {
  local c
  c="$(cpu "$1")"
  printf '%-46s %9s %11s %9s %7s\n' "$1" "$c" "$(rate "$1")" "$2" "$(ratio "$c" "$2")"
}
row "main loop idle, pointer still" "$bare_idle"
row "a pull-down menu open, idle" "$bare_idle"
row "experiment mode, pointer still, chain at rest" "$bare_idle"
row "experiment mode, chain moving" "$bare_moving"
row "nonstop run, a pulse travelling" "$bare_60"
printf '%-46s %9s %11s\n' "bare: upload and present, 60/s" "$bare_60" "$(rate "bare: upload and present, 60/s")"
printf '%-46s %9s %11s\n' "bare: upload and present, chain-moving rate" "$bare_moving" \
  "$(rate "bare: upload and present, chain-moving rate")"
printf '%-46s %9s ms %8s ms %7s\n' "exec -> first picture (median of $runs)" "$kf" "$bf" "$(ratio "$kf" "$bf")"
