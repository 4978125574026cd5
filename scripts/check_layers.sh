#!/usr/bin/env bash
# Fails when a source file includes a header from a layer it may not use.
# The allowed includes are read from the table in docs/architecture.md, so the
# document and the check cannot drift apart. A row names a folder under src/
# (or a single file, for a deliberate exception) and the folders it may include;
# a folder may always include itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
doc="$root/docs/architecture.md"

declare -A allowed
while IFS='|' read -r _ who may _; do
  who="$(echo "$who" | tr -d '` ')"
  may="$(echo "$may" | tr -d '`')"
  [ -n "$who" ] && allowed["$who"]="$may"
done < <(sed -n '/^<!-- layer table -->/,/^<!-- end of layer table -->/p' "$doc" | grep '^| `')

if [ "${#allowed[@]}" -eq 0 ]; then
  echo "check_layers: no layer table found in $doc" >&2
  exit 2
fi

violations=0
cd "$root/src"
while IFS= read -r file; do
  dir="$(dirname "$file")"
  # The deepest folder with a row of its own decides (platform/sdl before platform).
  row_dir="$dir"
  while [ -z "${allowed[$row_dir]+x}" ] && [ "$row_dir" != "." ]; do
    row_dir="$(dirname "$row_dir")"
  done
  if [ -z "${allowed[$row_dir]+x}" ]; then
    echo "$file: folder $dir has no row in the layer table"
    violations=$((violations + 1))
    continue
  fi
  may=" $dir ${allowed[$row_dir]} ${allowed[$file]:-} "
  while IFS= read -r target; do
    target_dir="$(dirname "$target")"
    if [[ "$may" != *" $target_dir "* ]]; then
      echo "$file includes $target: $dir may not use $target_dir"
      violations=$((violations + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's#^\./##' | sort)

if [ "$violations" -ne 0 ]; then
  echo "check_layers: $violations include(s) against the layer order" >&2
  exit 1
fi
echo "check_layers: every include points down the layer order"
