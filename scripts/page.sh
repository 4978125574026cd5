#!/usr/bin/env bash
# Builds the web page kavent.html with Debian's Emscripten into a folder of
# its own, from the checkout this script is in; debian/rules calls it for
# the package. Nothing is installed or fetched: what is missing is an error.
#   scripts/page.sh BUILD-FOLDER [JOBS]
# Emscripten gets none of the host compiler's flags from the environment
# (dpkg-buildflags' hardening is for gcc and ld, not for WebAssembly); the
# build paths are mapped away as in the native build.
set -euo pipefail
build="$(realpath -m "$1")"
jobs="${2:-1}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
mkdir -p "$build"
prepare_emscripten "$build"
# Emscripten's temporary files stay inside the build.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKAVENT_SDL=OFF -DKAVENT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD=." -DCMAKE_C_FLAGS="-ffile-prefix-map=$PWD=." >/dev/null
cmake --build "$build" -j "$jobs" --target kavent app_files_beside_the_page
