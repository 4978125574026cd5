#!/usr/bin/env bash
# The web build: kavent.html (at most 2 MB) and the scripted machine for
# node. The node machine must give the native one's shots, dumps and saved
# files byte for byte over tests/web/scripts/ and end with its exit
# statuses (a trap is a crash, 3), the page's gzip fallback
# what zlib packs (inflate_test.mjs); the page must pass the
# real-browser tests in chromium (tests/web/*_test.mjs): its start with and
# without DecompressionStream, the lesson, the shared link (its QR code read
# by zbarimg) and the page served offline, the
# saved files (storage_test.mjs), the picture's place at common sizes and
# device scales, touch on emulated tablets and a phone, the mouse's reach;
# firefox-esr and WebKitGTK must show chromium's canvases for one key
# sequence, save and reload, and keep the program's pointer on a real click
# (engines_test.mjs); the files of a 20-s recording must be made while the
# picture moves on and arrive whole (recording_test.mjs);
# and the nonstop run must show at least 55 images a second with the CPU
# slowed down four times.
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
node tests/web/headless_exit_test.mjs build/web/kavent-headless.js build/web/exit
node tests/web/inflate_test.mjs build/web/kavent.html
node tests/web/start_test.mjs build/web/kavent.html build/web/start
node tests/web/browser_test.mjs build/web/kavent.html build/release/kavent-headless \
  build/web/browser
node tests/web/layout_test.mjs build/web/kavent.html build/web/layout tests/web/goldens
node tests/web/touch_test.mjs build/web/kavent.html build/web/touch
node tests/web/aim_test.mjs build/web/kavent.html
node tests/web/recording_test.mjs build/web/kavent.html

echo "--- the shared link and the page without a network"
node tests/web/share_test.mjs build/web/kavent.html build/release/kavent-headless build/web/share

echo "--- the page in firefox and WebKit against chromium"
node tests/web/engines_test.mjs build/web/kavent.html build/web/engines

echo "--- the nonstop run with the CPU slowed down four times"
node tests/web/throttled_nonstop.mjs build/web/kavent.html 4

echo "--- the page's saved files in chromium"
node tests/web/storage_test.mjs build/web/kavent.html build/release/kavent-headless \
  build/web/storage
