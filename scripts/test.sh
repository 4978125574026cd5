#!/usr/bin/env bash
# Every test: the format check, the debug build (warnings are errors), the
# sanitizer build, then the checks in scripts/checks/ (release build, software
# numbers, fuzzers, the web page) in name order.
# Installs what is missing first. KAVENT_JOBS limits the parallel jobs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
ensure_packages "${TEST_PACKAGES[@]}"

jobs="${KAVENT_JOBS:-$(nproc)}"
failed=()
summaries=()

# run_ctest PRESET: runs the suite, keeps its summary line.
run_ctest() {
  local preset="$1"
  local log="build/$preset/ctest.log"
  local status=0
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^100% tests passed' "$log"; then
    failed+=("ctest $preset")
  fi
  summaries+=("ctest $preset: $(grep 'tests passed' "$log" | tail -1)")
}

echo "=== format"
if scripts/check_format.sh; then
  summaries+=("format: passed")
else
  failed+=("format")
  summaries+=("format: FAILED")
fi

echo "=== debug build"
cmake --preset debug -DKAVENT_WERROR=ON >/dev/null
cmake --build --preset debug -j "$jobs"
run_ctest debug

echo "=== asan build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
run_ctest asan

shopt -s nullglob
for check in scripts/checks/*.sh; do
  [ -x "$check" ] || continue
  echo "=== $check"
  if "$check"; then
    summaries+=("$check: passed")
  else
    failed+=("$check")
    summaries+=("$check: FAILED")
  fi
done

echo
echo "=== summary"
printf '%s\n' "${summaries[@]}"
if [ "${#failed[@]}" -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all passed"
