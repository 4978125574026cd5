#!/usr/bin/env bash
# Builds KAVENT 1 L (installing what is missing) and starts it in a window.
# Arguments are the program's own: /0, /i, configuration files, words.
# The build happens in the checkout; the program runs in the caller's
# current directory, where it finds and saves its .cfg files.
#
# scripts/run.sh --lektionen [ARGUMENTS...] first copies the prepared lessons
# into the current directory, where the program's file list shows them
# ("Datei", "Konfiguration laden"): a missing lesson, or an unchanged copy of
# an older version, is copied anew; one the class changed and saved is kept,
# and the new version goes beside it as NAME2.cfg. The teacher's guide
# is then build/release/doc/anleitung.html in the checkout.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lessons=false
if [ "${1:-}" = "--lektionen" ]; then
  lessons=true
  shift
fi
targets=(kavent)
if $lessons; then
  targets+=(lessons anleitung)
fi
(
  cd "$checkout"
  source scripts/packages.sh
  ensure_packages "${BUILD_PACKAGES[@]}"
  jobs="${KAVENT_JOBS:-$(nproc)}"
  cmake --preset release >/dev/null
  cmake --build --preset release --target "${targets[@]}" -j "$jobs"
)
if $lessons; then
  "$checkout/packaging/update-lessons.sh" "$checkout/build/release/lessons" . \
    "$checkout/lessons/frueher.sha256"
  echo "Lektionen in $PWD; Anleitung: $checkout/build/release/doc/anleitung.html"
fi
exec "$checkout/build/release/kavent" "$@"
