#!/usr/bin/env bash
# Builds KAVENT 1 L (installing what is missing) and starts it in a window.
# Arguments are the program's own: /0, /i, configuration files, words.
# The build happens in the checkout; the program runs in the caller's
# current directory, where it finds and saves its .cfg files.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(
  cd "$checkout"
  source scripts/packages.sh
  ensure_packages "${BUILD_PACKAGES[@]}"
  jobs="${KAVENT_JOBS:-$(nproc)}"
  cmake --preset release >/dev/null
  cmake --build --preset release --target kavent -j "$jobs"
)
exec "$checkout/build/release/kavent" "$@"
