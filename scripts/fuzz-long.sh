#!/usr/bin/env bash
# scripts/fuzz-long.sh SECONDS [TARGET...]: runs every fuzz target (or the
# ones named) for SECONDS on all cores (libFuzzer's -fork), one after the other, and prints per
# target the executions and the findings. Findings do not stop a run; they
# are kept in build/fuzz-long/<target>/findings/. The corpora grow in
# build/fuzz-long/<target>/corpus/ (seeded from fuzz/), so a later run goes on
# from where this one stopped. Exit status 1 when anything was found.
#
#   FUZZ_WORKERS   parallel workers per target (default: all cores)
#   FUZZ_BUILD_DIR build directory (default: the fuzz preset's)
#   KAVENT_JOBS    parallel build jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/fuzz-targets.sh

if [ "$#" -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: scripts/fuzz-long.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
workers="${FUZZ_WORKERS:-$(nproc)}"
jobs="${KAVENT_JOBS:-$(nproc)}"
build_dir="$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")"
out="$(realpath -m build/fuzz-long)"

mapfile -t targets < <(fuzz_targets)
if [ "$#" -gt 0 ]; then
  for target in "$@"; do
    if ! printf '%s\n' "${targets[@]}" | grep -qx "$target"; then
      echo "no fuzz target $target (there are: ${targets[*]})" >&2
      exit 2
    fi
  done
  targets=("$@")
fi
fuzz_build "$build_dir" "$jobs" "${targets[@]}"

summary=()
found_any=0
for target in "${targets[@]}"; do
  dir="$out/$target"
  mkdir -p "$dir/corpus" "$dir/findings"
  seeds="$(fuzz_seeds "$target")"
  [ -d "$seeds" ] && cp -rn "$seeds"/. "$dir/corpus"/
  args=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$dir/findings/")
  max_len="$(fuzz_max_len "$target")"
  [ -z "$max_len" ] || args+=(-max_len="$max_len")
  echo "--- $target: ${seconds} s on $workers workers (log: $dir/log)"
  status=0
  (cd "$dir" && "$build_dir/$target" "${args[@]}" corpus) >"$dir/log" 2>&1 || status=$?
  # The fork mode's status lines: "#EXECS: cov: ... oom/timeout/crash: O/T/C time: ...".
  last="$(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -n 1 || true)"
  execs="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")"
  counts="$(sed -E 's#.*oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+).*#\1#' <<<"$last")"
  findings="$(find "$dir/findings" -type f | wc -l)"
  [ -n "$execs" ] || execs=0
  [ -n "$counts" ] || counts="?"
  line="$target: $execs executions in ${seconds} s, findings $findings (oom/timeout/crash $counts)"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    found_any=1
    line+=", see $dir"
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "=== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$found_any"
