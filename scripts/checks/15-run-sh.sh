#!/usr/bin/env bash
# scripts/run.sh must start the program in the caller's current directory
# (the build stays in the checkout): run from a fresh folder that holds a
# .cfg, the program's working directory must be that folder. The program
# runs in an X server of its own and is ended with SIGTERM, which it takes
# as the window's close button (exit 0).
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(realpath "$(mktemp -d)")"
xvfb_pid=""
run_pid=""
cleanup() {
  if [ -n "$run_pid" ]; then kill "$run_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "run.sh check: $*"
  [ -f "$work/run.log" ] && tail -n 20 "$work/run.log"
  exit 1
}

# Xvfb picks a free display and writes its number; -noreset keeps it from
# dropping a client that connects while the last one leaves.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(tr -d '[:space:]' <"$work/display")"

cp "$checkout/tests/config/data/known_state.cfg" "$work/stunde.cfg"
cd "$work"
DISPLAY="$display" SDL_AUDIODRIVER=dummy "$checkout/scripts/run.sh" stunde.cfg >"$work/run.log" 2>&1 &
run_pid=$!

# run.sh builds (normally nothing is left to build), then becomes the program.
program="$checkout/build/release/kavent"
wait_for_program() {
  for _ in $(seq 1200); do
    [ "$(readlink "/proc/$run_pid/exe" 2>/dev/null || true)" = "$program" ] && return 0
    kill -0 "$run_pid" 2>/dev/null || fail "run.sh $* ended before the program started"
    sleep 0.5
  done
  fail "the program did not start"
}
# Past the start-up, SIGTERM: the program must end as by its close button.
end_program() {
  sleep 1
  kill -TERM "$run_pid"
  local status=0
  wait "$run_pid" || status=$?
  run_pid=""
  [ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
}

wait_for_program
cwd="$(readlink "/proc/$run_pid/cwd")"
[ "$cwd" = "$work" ] || fail "the program runs in $cwd instead of the caller's $work"
end_program
echo "run.sh runs the program in the caller's directory"

# --lektionen copies the lessons into the caller's directory and keeps a
# lesson the class changed, with this version's beside it.
lessons_dir="$work/klasse"
mkdir "$lessons_dir"
echo "changed by the class" >"$lessons_dir/FestEnde.cfg"
cd "$lessons_dir"
DISPLAY="$display" SDL_AUDIODRIVER=dummy "$checkout/scripts/run.sh" --lektionen >"$work/run.log" 2>&1 &
run_pid=$!
wait_for_program --lektionen
[ "$(readlink "/proc/$run_pid/cwd")" = "$lessons_dir" ] || fail "--lektionen: the program runs elsewhere"
for lesson in "$checkout"/lessons/*.txt; do
  name="$(basename "$lesson" .txt).cfg"
  [ -f "$lessons_dir/$name" ] || fail "--lektionen did not copy $name"
done
[ "$(cat "$lessons_dir/FestEnde.cfg")" = "changed by the class" ] || fail "--lektionen overwrote a file"
cmp -s "$lessons_dir/FestEnd2.cfg" "$checkout/build/release/lessons/FestEnde.cfg" ||
  fail "--lektionen did not put the new FestEnde beside the changed one"
[ -z "$(tr '\0' '\n' <"/proc/$run_pid/cmdline" | sed -n 2p)" ] || fail "--lektionen reached the program"
end_program
echo "run.sh --lektionen copies the lessons and keeps the class's own"
