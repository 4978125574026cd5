#!/usr/bin/env bash
# The optimised build with warnings as errors (the optimiser warns about
# things the debug build does not see), and the suite once more on it: the
# simulation's determinism hashes must hold in every build type.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs="${KAVENT_JOBS:-$(nproc)}"
cmake --preset release -DKAVENT_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" --label-exclude window
