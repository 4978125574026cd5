#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs every one of
# them for a bounded time, each on a copy of its corpus fuzz/corpus_<name>/
# when there is one. Fails on any finding (crash, sanitizer report, leak,
# timeout) or when a target cannot be built.
#
#   FUZZ_SECONDS        seconds per target (default 60)
#   FUZZ_TOTAL_SECONDS  a budget for all targets together, divided among them
#                       (overrides FUZZ_SECONDS)
#   FUZZ_BUILD_DIR      build directory (default: the fuzz preset's)
#   KAVENT_JOBS         parallel build jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

jobs="${KAVENT_JOBS:-$(nproc)}"
build_dir="$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")"

shopt -s nullglob
sources=(fuzz/*.cpp)
if [ "${#sources[@]}" -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
targets=()
for src in "${sources[@]}"; do
  targets+=("$(basename "$src" .cpp)")
done

seconds="${FUZZ_SECONDS:-60}"
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$((FUZZ_TOTAL_SECONDS / ${#targets[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
fi

cmake --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target "${targets[@]}" -j "$jobs"

# Longest input per target; a target not named here lets libFuzzer choose.
max_len_for() {
  case "$1" in
    fuzz_formula) echo 255 ;;  # the longest text the formula engine is given
    fuzz_config) echo 3000 ;;  # a whole file and some excess
    *) echo "" ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$work/corpus_$target"
  mkdir -p "$corpus"
  seeds="fuzz/corpus_${target#fuzz_}"
  if [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$corpus"/
  fi
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$target-")
  max_len="$(max_len_for "$target")"
  [ -z "$max_len" ] || args+=(-max_len="$max_len")
  echo "--- $target for ${seconds} s"
  if ! (cd "$work" && "$build_dir/$target" "${args[@]}" "$corpus") >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    for artifact in "$work/$target-"*; do
      echo "finding: $artifact ($(wc -c <"$artifact") bytes):"
      od -c "$artifact" | head -n 20
    done
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$work/$target.log" || true
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings"
