#!/usr/bin/env bash
# The software 80-bit format on WebAssembly (where long double is a 128-bit
# format): tools/extended_fingerprint.cpp built natively and with emscripten
# must print the same hash.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -O2 -ffp-contract=off -Wall -Wextra -Wpedantic -Werror -Isrc)
sources=(tools/extended_fingerprint.cpp src/numbers/extended.cpp)
c++ "${flags[@]}" "${sources[@]}" -o "$out/native"
# One file for node; the emscripten package's optimiser needs a module it
# lacks, so the link is not optimised (the code is).
for s in "${sources[@]}"; do
  em++ "${flags[@]}" -c "$s" -o "$out/$(basename "$s" .cpp).o"
done
em++ -O0 -sSINGLE_FILE=1 -sENVIRONMENT=node "$out"/*.o -o "$out/wasm.js"
native="$("$out/native")"
wasm="$(node "$out/wasm.js")"
echo "x86-64: $native  wasm32: $wasm"
[ "$native" = "$wasm" ]
