#!/usr/bin/env bash
# The 80-bit numbers: the software format against the x87 hardware over ten
# million operands per operation (release build), then the simulation,
# formula, shell and whole-program tests (determinism hashes and golden screens
# included) on a build that computes every number in software. Both must
# pass unchanged: the software path gives the same chains.
#
#   KAVENT_EXTENDED_COUNT  operands per operation (default 10000000)
#   KAVENT_JOBS            parallel jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs="${KAVENT_JOBS:-$(nproc)}"
count="${KAVENT_EXTENDED_COUNT:-10000000}"

cmake --preset release -DKAVENT_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs" --target test_numbers
pids=()
logs=()
for filter in 'ExtendedDifferentialTest.Add*' 'ExtendedDifferentialTest.Unary*:ExtendedDifferentialTest.Comparisons*' \
              'ExtendedDifferentialTest.Conversions*:ExtendedDifferentialTest.EveryDrive*:ExtendedDifferentialTest.IntegerProducts*:ExtendedDifferentialTest.SumsOfProducts*' \
              'ExtendedDifferentialTest.Decimal*' 'ExtendedDifferentialTest.FormulaFunctions*'; do
  log="$(mktemp)"
  logs+=("$log")
  KAVENT_EXTENDED_COUNT="$count" build/release/test_numbers --gtest_filter="$filter" >"$log" 2>&1 &
  pids+=("$!")
  # At most $jobs at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    grep -E '^\[ +OK |differ' "${logs[$i]}" || true
  else
    status=1
    cat "${logs[$i]}"
  fi
  rm -f "${logs[$i]}"
done
[ "$status" -eq 0 ] || exit 1

cmake --preset soft -DKAVENT_WERROR=ON >/dev/null
cmake --build --preset soft -j "$jobs" --target test_simulation test_formula test_program test_shell test_chain_view test_numbers test_backends kavent-headless
cd build/soft
for t in test_simulation test_chain_view test_formula test_program test_shell; do
  echo "--- $t (software numbers)"
  ./"$t" --gtest_brief=1
done
echo "--- test_numbers, test_backends (software numbers)"
./test_numbers --gtest_brief=1
./test_backends --gtest_brief=1 --gtest_filter='Headless*:Scripted*'
