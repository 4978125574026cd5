#!/usr/bin/env bash
# The page's cost in each state a lesson leaves it in, beside bare pages
# doing the least for the same state, and navigation -> first picture (not a
# test; see docs/web.md, "Measured"). Debian's chromium, headless.
#
#   bench/page.sh [-s SECONDS] [-r REPEATS] [-n LOADS]     (build/web/kavent.html)
#   KAVENT_HTML=other/kavent.html bench/page.sh ...          another build
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
html="${KAVENT_HTML:-$root/build/web/kavent.html}"
[ -f "$html" ] || { echo "page.sh: no page at $html (cmake --build --preset web)" >&2; exit 2; }
[ -d "$root/tests/web/node_modules" ] ||
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
exec node "$root/bench/page/figures.mjs" "$html" "$@"
