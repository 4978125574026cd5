#!/usr/bin/env bash
# The web build: kavent.html (at most 2 MB) and the scripted machine for
# node. The node machine must give the native one's shots, dumps and saved
# files byte for byte over tests/web/scripts/; the page must pass the
# real-browser tests in chromium (tests/web/browser_test.mjs, and
# tests/web/storage_test.mjs for its saved files).
#
#   KAVENT_JOBS  parallel build jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/packages.sh
ensure_packages "${WEB_TEST_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release --target kavent-headless -j "${KAVENT_JOBS:-$(nproc)}"
build_web

size="$(stat -c %s build/web/kavent.html)"
echo "kavent.html: $size bytes"
if [ "$size" -gt $((2 * 1024 * 1024)) ]; then
  echo "kavent.html is larger than 2 MB"
  exit 1
fi

echo "--- the scripted machine under node against the native one"
tests/web/compare_headless.sh build/release/kavent-headless build/web/kavent-headless.js \
  build/web/compare

echo "--- the page in chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/browser_test.mjs build/web/kavent.html build/release/kavent-headless \
  build/web/browser

echo "--- the page's saved files in chromium"
node tests/web/storage_test.mjs build/web/kavent.html build/release/kavent-headless \
  build/web/storage
