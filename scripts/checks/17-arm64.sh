#!/usr/bin/env bash
# ARM64: the scripted machine and the test suites cross-built with Debian's
# aarch64 compiler and run under qemu-user (ctest, the real window and SDL
# aside), then the scripts of tests/web/scripts/ on the ARM64 machine and on
# the software numbers' x86 build (preset soft): every shot, dump and saved
# file the same, byte for byte.
#
# The target's libraries are Debian's arm64 packages, fetched with an apt of
# the build's own (its lists and cache in the build folder) and unpacked
# with dpkg -x: installing them beside the machine's own (multiarch) would
# upgrade its C library to the arm64 package's version.
#
#   KAVENT_JOBS  parallel jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/packages.sh
ensure_packages "${ARM64_PACKAGES[@]}"
jobs="${KAVENT_JOBS:-$(nproc)}"
build="$(pwd)/build/aarch64"
apt_dir="$build/apt"
sysroot="$build/sysroot"

# The packages, and the run-time libraries under them, unpacked again only
# when the list changes.
libraries=(libpng-dev libpng16-16 zlib1g-dev zlib1g libgif-dev libgif7 libqrencode-dev libqrencode4 libgtest-dev libgmock-dev
           libc6 libstdc++6 libgcc-s1)
if [ "$(cat "$sysroot/.packages" 2>/dev/null || true)" != "${libraries[*]}" ]; then
  echo "--- fetching the arm64 libraries"
  rm -rf "$apt_dir" "$sysroot"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs" "$sysroot"
  : >"$apt_dir/status"
  # Lists, cache and lock of its own: no root needed, the machine's apt
  # untouched.
  cat >"$apt_dir/apt.conf" <<EOF
APT::Architecture "arm64";
APT::Architectures "arm64";
APT::Sandbox::User "$(id -un)";
Dir::State "$apt_dir";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir/cache";
EOF
  APT_CONFIG="$apt_dir/apt.conf" apt-get -qq update
  (cd "$apt_dir/debs" && APT_CONFIG="$apt_dir/apt.conf" apt-get -qq download "${libraries[@]}")
  for deb in "$apt_dir"/debs/*.deb; do dpkg -x "$deb" "$sysroot"; done
  # Links that name an absolute path point into the unpacked tree.
  while IFS= read -r link; do
    target="$(readlink "$link")"
    case "$target" in /*) ln -sfn "$sysroot$target" "$link" ;; esac
  done < <(find "$sysroot" -type l)
  echo "${libraries[*]}" >"$sysroot/.packages"
fi

echo "--- cross build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVENT_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/aarch64-linux-gnu.cmake" -DKAVENT_AARCH64_SYSROOT="$sysroot" \
  -DKAVENT_SDL=OFF -DKAVENT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
aarch64-linux-gnu-readelf -h "$build/kavent-headless" | grep -q 'Machine:.*AArch64' ||
  { echo "kavent-headless is not an ARM64 program"; exit 1; }

echo "--- the test suites under qemu-user"
(cd "$build" && ctest -j "$jobs" --output-on-failure --label-exclude window)

echo "--- the scripted machine on ARM64 against the software numbers on x86"
cmake --preset soft >/dev/null
cmake --build --preset soft -j "$jobs" --target kavent-headless
runner="$build/kavent-headless-arm64"
printf '#!/bin/sh\nexec qemu-aarch64 -L "%s" "%s" "$@"\n' "$sysroot" "$build/kavent-headless" >"$runner"
chmod +x "$runner"
tests/web/compare_headless.sh build/soft/kavent-headless "$runner" "$build/compare"
