#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs every one of
# them for a bounded time, each on a copy of its seed corpus (see
# scripts/fuzz-targets.sh). Fails on any finding (crash, sanitizer report,
# leak, timeout), when a target cannot be built, or when a target finds no
# input in its corpus. The corpus is named by a relative path, as people type
# it: a harness that changes directory would lose it.
#
#   FUZZ_SECONDS        seconds per target (default 60)
#   FUZZ_TOTAL_SECONDS  a budget for all targets together, divided among them
#                       (overrides FUZZ_SECONDS)
#   FUZZ_BUILD_DIR      build directory (default: the fuzz preset's)
#   KAVENT_JOBS         parallel build jobs
#
# Long runs on all cores: scripts/fuzz-long.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/fuzz-targets.sh

jobs="${KAVENT_JOBS:-$(nproc)}"
build_dir="$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")"

mapfile -t targets < <(fuzz_targets)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi

seconds="${FUZZ_SECONDS:-60}"
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$((FUZZ_TOTAL_SECONDS / ${#targets[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
fi

fuzz_build "$build_dir" "$jobs" "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="corpus_$target"
  mkdir -p "$work/$corpus"
  seeds="$(fuzz_seeds "$target")"
  if [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$work/$corpus"/
  fi
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$target-")
  max_len="$(fuzz_max_len "$target")"
  [ -z "$max_len" ] || args+=(-max_len="$max_len")
  echo "--- $target for ${seconds} s"
  status=0
  (cd "$work" && "$build_dir/$target" "${args[@]}" "$corpus") >"$work/$target.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && grep -q "no interesting inputs" "$work/$target.log"; then
    echo "$target read no input from its corpus"
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/$target.log"
    for artifact in "$work/$target-"*; do
      [ -e "$artifact" ] || continue
      echo "finding: $artifact ($(wc -c <"$artifact") bytes):"
      od -c "$artifact" | head -n 20
    done
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|Done)' \
      "$work/$target.log" || true
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings"
