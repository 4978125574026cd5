#!/usr/bin/env bash
# The scripted machine natively (preset release, the hardware's 80-bit
# numbers) against kavent-headless.js under node (preset web): the same
# script of a wave lesson in the nonstop run, 64 elements, at 1 and at 100
# steps per image, in alternating rounds. Each run is timed whole; the
# start-up (and node's) cancels by taking a short run's time from a long
# one's, over the difference of their images, which a recorded run counts.
# Prints the microseconds per image and each round's ratio. Not a test.
#
#   bench/headless_ratio.sh
#   KAVENT_JOBS    parallel build jobs (default 4)
#   BENCH_ROUNDS   alternating rounds (default 7)
#   BENCH_WAIT_MS  the long run's virtual time (default 300000: 5 minutes)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
jobs="${KAVENT_JOBS:-4}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target kavent-headless lessongen >/dev/null
KAVENT_JOBS="$jobs" build_web --target kavent-headless >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for steps in 1 100; do
  cat >"$work/welle$steps.txt" <<EOF
ChainLength 64
CalcMode 1
Coupling 3
LeftBoundaryKind 1
RightBoundaryKind 6
StepsPerImage $steps
Start nonstop
EOF
done
build/release/lessongen "$work" "$work/welle1.txt" "$work/welle100.txt"
python3 - "$work" "$PWD" "${BENCH_ROUNDS:-7}" "${BENCH_WAIT_MS:-300000}" <<'PY'
import os, statistics, subprocess, sys, time
work, root, rounds, long_ms = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
short_ms = 1000
machines = {"native": [f"{root}/build/release/kavent-headless"],
            "wasm": ["node", f"{root}/build/web/kavent-headless.js"]}

def script(name, wait_ms, lines=()):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("\n".join(["record start", f"wait {wait_ms}", *lines]) + "\n")
    return path

def run(machine, path, steps):
    start = time.perf_counter()
    subprocess.run(machines[machine] + [path, "--", f"welle{steps}.cfg"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

def images(machine, wait_ms, steps):
    csv = os.path.join(work, f"{machine}-{steps}-{wait_ms}.csv")
    dump = csv[:-4] + ".json"
    run(machine, script("count.txt", wait_ms, [f"record csv {csv}", f"dump {dump}"]), steps)
    with open(csv) as f:
        return sum(1 for _ in f) - 1, open(dump, "rb").read()

# The timed runs do not record: the window and the page compute without it.
timed = {ms: script(f"wait{ms}.txt", ms) for ms in (short_ms, long_ms)}
for path in timed.values():
    with open(path) as f:
        text = f.read().replace("record start\n", "")
    with open(path, "w") as f:
        f.write(text)

counts = {}
for steps in (1, 100):
    for ms in (short_ms, long_ms):
        native, native_dump = images("native", ms, steps)
        wasm, wasm_dump = images("wasm", ms, steps)
        if native != wasm or native_dump != wasm_dump:
            sys.exit(f"{steps} steps, {ms} ms: native and wasm differ ({native} / {wasm} images)")
        counts[(steps, ms)] = native

per_image = {}
for r in range(rounds):
    for steps in (1, 100):
        # Alternate which machine goes first, so a trend in the load falls on both.
        order = ("native", "wasm") if r % 2 == 0 else ("wasm", "native")
        for machine in order:
            long_s = run(machine, timed[long_ms], steps)
            short_s = run(machine, timed[short_ms], steps)
            n = counts[(steps, long_ms)] - counts[(steps, short_ms)]
            per_image.setdefault((steps, machine), []).append((long_s - short_s) / n * 1e6)

print(f"median of {rounds} alternating rounds, microseconds per image (a run of {long_ms} ms "
      f"less one of {short_ms} ms, {counts[(1, long_ms)] - counts[(1, short_ms)]} and "
      f"{counts[(100, long_ms)] - counts[(100, short_ms)]} images); same dumps native and wasm")
print(f"{'steps/image':12} {'native':>9} {'wasm':>9} {'wasm/native':>12}")
for steps in (1, 100):
    n, w = per_image[(steps, "native")], per_image[(steps, "wasm")]
    ratios = [b / a for a, b in zip(n, w)]
    print(f"{steps:<12} {statistics.median(n):9.2f} {statistics.median(w):9.2f} "
          f"{statistics.median(ratios):12.2f}")
    print(f"{'':12} by round: {' '.join(f'{x:.2f}' for x in ratios)}")
PY
