#!/usr/bin/env bash
# bench_chain and bench_formula with the hardware's 80-bit numbers (preset
# release) and with the software's (preset soft), in one run, alternating;
# prints the median time of every benchmark on both paths and the ratio.
#
#   KAVENT_JOBS    parallel build jobs
#   BENCH_ROUNDS   alternating rounds (default 3), each of 5 repetitions
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="${KAVENT_JOBS:-$(nproc)}"
rounds="${BENCH_ROUNDS:-3}"
for preset in release soft; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target bench_chain bench_formula >/dev/null
done
out="$(mktemp -d)"
for round in $(seq "$rounds"); do
  for bench in bench_chain bench_formula; do
    for preset in release soft; do
      "build/$preset/$bench" --benchmark_repetitions=5 --benchmark_format=json \
        >"$out/$bench.$preset.$round.json" 2>/dev/null
    done
  done
done
python3 - "$out" <<'PY'
import glob, json, statistics, sys
out = sys.argv[1]
times = {}
for path in glob.glob(out + "/*.json"):
    bench, preset = path.split("/")[-1].split(".")[:2]
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        times.setdefault((b["name"], preset), []).append(b["real_time"] * scale)
names = sorted({n for n, _ in times})
print(f"{'benchmark':32} {'hardware us':>12} {'software us':>12} {'ratio':>6}")
for n in names:
    h = statistics.median(times.get((n, "release"), [float("nan")]))
    s = statistics.median(times.get((n, "soft"), [float("nan")]))
    print(f"{n:32} {h:12.3f} {s:12.3f} {s / h:6.2f}")
PY
rm -rf "$out"
