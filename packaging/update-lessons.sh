#!/bin/sh
# update-lessons.sh LESSONS FOLDER KNOWN
# Brings the prepared lessons (LESSONS/*.cfg) into a class folder: a lesson
# that is missing there, or that is an unchanged copy of an older version
# (its sum is in KNOWN, the sums of earlier versions, or in the folder's own
# record of what was copied), is copied anew; one the class changed is kept,
# and the new version goes beside it as NAME2.cfg (a name of 8 letters loses
# its last: FestEnd2.cfg), or 3 .. 9 where that is taken.
set -eu
lessons=$1
folder=$2
known=$3
record="$folder/.kavent-lektionen"

sum_of() { sha256sum -- "$1" | cut -d ' ' -f 1; }
# Whether a file is an unchanged copy of some version of a lesson.
unchanged() {
  s=$(sum_of "$1")
  for list in "$known" "$record"; do
    if [ -f "$list" ] && grep -q "^$s " "$list"; then return 0; fi
  done
  return 1
}
# Copies through a temporary file, so an interrupted copy leaves the old one.
place() {
  cp -- "$1" "$2.tmp" && mv -f -- "$2.tmp" "$2"
}

for lesson in "$lessons"/*.cfg; do
  [ -f "$lesson" ] || continue
  name=$(basename -- "$lesson" .cfg)
  current=$(sum_of "$lesson")
  target="$folder/$name.cfg"
  if [ -f "$target" ] && [ "$(sum_of "$target")" != "$current" ] && ! unchanged "$target"; then
    stem=$(printf '%s' "$name" | cut -c 1-7)
    target=""
    for digit in 2 3 4 5 6 7 8 9; do
      candidate="$folder/$stem$digit.cfg"
      if [ ! -e "$candidate" ] || [ "$(sum_of "$candidate")" = "$current" ] || unchanged "$candidate"; then
        target=$candidate
        break
      fi
    done
    [ -n "$target" ] || continue  # nine changed copies: leave them be
  fi
  if [ ! -f "$target" ] || [ "$(sum_of "$target")" != "$current" ]; then
    place "$lesson" "$target" || continue
  fi
  if ! { [ -f "$record" ] && grep -q "^$current " "$record"; }; then
    printf '%s  %s\n' "$current" "$name.cfg" >>"$record" || true
  fi
done
