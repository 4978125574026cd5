#!/usr/bin/env bash
# The scripted machine compiled to WebAssembly, run under node, against the
# native one: every script of tests/web/scripts/ (in name order, in one
# directory per machine, so a file saved by one script is there for the
# next) must give the same shots, dumps and saved files, byte for byte and
# with the same permissions.
#
#   compare_headless.sh NATIVE-KAVENT-HEADLESS KAVENT-HEADLESS.JS WORK-DIR
# A second machine that is no .js file runs as it is (scripts/checks/17-arm64.sh
# passes ARM64's under qemu-user).
set -euo pipefail
native="$(realpath "$1")"
wasm="$(realpath "$2")"
other=(node "$wasm")
[[ "$wasm" == *.js ]] || other=("$wasm")
work="$3"
scripts="$(realpath "$(dirname "${BASH_SOURCE[0]}")/scripts")"
rm -rf "$work"
mkdir -p "$work/native" "$work/node"

status=0
for script in "$scripts"/*.txt; do
  name="$(basename "$script" .txt)"
  (cd "$work/native" && "$native" "$script" >"../$name.native.out" 2>&1) || {
    echo "native run of $name failed:"; cat "$work/$name.native.out"; status=1; }
  (cd "$work/node" && "${other[@]}" "$script" >"../$name.node.out" 2>&1) || {
    echo "node run of $name failed:"; cat "$work/$name.node.out"; status=1; }
done

count=0
for file in "$work/native"/*; do
  name="$(basename "$file")"
  count=$((count + 1))
  if [ ! -f "$work/node/$name" ]; then
    echo "missing from the node run: $name"
    status=1
  elif ! cmp -s "$file" "$work/node/$name"; then
    echo "differs: $name"
    status=1
  elif [ "$(stat -c %a "$file")" != "$(stat -c %a "$work/node/$name")" ]; then
    echo "permissions differ: $name $(stat -c %a "$file") $(stat -c %a "$work/node/$name")"
    status=1
  fi
done
for file in "$work/node"/*; do
  [ -e "$work/native/$(basename "$file")" ] || { echo "only in the node run: $(basename "$file")"; status=1; }
done
if [ "$count" -lt 40 ]; then
  echo "only $count files written: the scripts did not run as they should"
  status=1
fi
echo "$count files compared over $(ls "$scripts"/*.txt | wc -l) scripts"
exit "$status"
