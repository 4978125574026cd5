#!/usr/bin/env bash
# bench_images three ways in one run, alternating: natively with the
# hardware's 80-bit numbers (preset release), natively with the software's
# (preset soft) and as WebAssembly under node (preset web, built like the
# page, Asyncify included). Prints each one's median and the ratios to the
# hardware's. Not a test. The page's own figure in chromium comes from
# tests/web/measure.mjs.
#
#   bench/images_ratio.sh [KIND]   KIND: wave or formula (default: both)
#   KAVENT_JOBS    parallel build jobs (default 4)
#   BENCH_ROUNDS   alternating rounds (default 5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
jobs="${KAVENT_JOBS:-4}"
rounds="${BENCH_ROUNDS:-5}"
kind="${1:-}"
for preset in release soft; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target bench_images >/dev/null
done
KAVENT_JOBS="$jobs" build_web --target bench_images_node >/dev/null
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for round in $(seq "$rounds"); do
  build/release/bench_images $kind | sed 's/^/hardware /' >>"$out"
  build/soft/bench_images $kind | sed 's/^/software /' >>"$out"
  node build/web/bench_images_node.js $kind | sed 's/^/wasm /' >>"$out"
done
python3 - "$out" "$rounds" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    path, name, us = line.split()
    times.setdefault((name, path), []).append(float(us))
print(f"median of {sys.argv[2]} runs, microseconds per image; the ratios are the medians of")
print("each round's own ratio (a round's runs follow each other: the machine's load cancels)")
print(f"{'image':18} {'hardware':>9} {'software':>9} {'wasm':>9} {'soft/hw':>8} {'wasm/hw':>8}")
for name in sorted({n for n, _ in times}):
    h, s, w = (times[(name, p)] for p in ("hardware", "software", "wasm"))
    soft_ratio = statistics.median(b / a for a, b in zip(h, s))
    wasm_ratios = [b / a for a, b in zip(h, w)]
    print(f"{name:18} {statistics.median(h):9.1f} {statistics.median(s):9.1f} "
          f"{statistics.median(w):9.1f} {soft_ratio:8.2f} {statistics.median(wasm_ratios):8.2f}")
    print(f"{'':18} wasm/hw by round: {' '.join(f'{r:.2f}' for r in wasm_ratios)}")
PY
