#!/usr/bin/env bash
# Builds the release into dist/ with dpkg-buildpackage from the source
# package debian/ describes:
#   kavent_VERSION.dsc, kavent_VERSION.tar.xz   the source package
#   kavent_VERSION_ARCH.deb                     the package (and its -dbgsym)
#   kavent_VERSION_ARCH.buildinfo, .changes     what it was built with, the upload
#   kavent.html, anleitung.html, LICENSES.txt   the page with the guide and the
#                                               licences its bar links, as the
#                                               package installs them
#   kavent-sw.js, kavent.webmanifest,           beside it: a served page installs
#   kavent-192.png, kavent-512.png              and starts without a network
#   SHA256SUMS                                  of all of these but the
#                                               .buildinfo and .changes
#
# Everything is built from HEAD as the archive holds it (uncommitted changes
# are not in a release), so that anyone can rebuild a published file from
# its source: the same commit gives the same bytes in any folder, at any
# time, for any user. Timestamps come from the last commit
# (SOURCE_DATE_EPOCH), build paths are mapped away, the environment is
# fixed. The .buildinfo records the moment of the build (Build-Date), and the
# .changes the .buildinfo's checksum: those two lines differ between builds.
#
# The build opens no connection and writes only below build/dist and dist/:
# the packages it needs are installed first (scripts/packages.sh), giflib's
# source is in the tree, Emscripten's cache is used as installed.
#
#   KAVENT_DIST  where the files go (default dist/ in the checkout)
#   KAVENT_JOBS  parallel build jobs
#   KAVENT_TEST_IN_BUILD=1  also runs the test suite inside dpkg-buildpackage
#                (scripts/checks/10-release.sh runs it on the same build type)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
ensure_packages "${RELEASE_PACKAGES[@]}"

root="$PWD"
dist="${KAVENT_DIST:-$root/dist}"
work="$root/build/dist"
jobs="${KAVENT_JOBS:-$(nproc)}"
umask 022

version="$(sed -n 's/^project(kavent VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
changelog_version="$(sed -n '1s/^kavent (\([^)]*\)).*/\1/p' debian/changelog)"
if [ "$changelog_version" != "$version" ]; then
  echo "debian/changelog is at $changelog_version, CMakeLists.txt at $version" >&2
  exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: uncommitted changes are not in the release, it is built from HEAD."
fi
commit_time="$(git log -1 --format=%ct)"

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp" "$dist"
src="$work/kavent-$version"
# The files' modes as git holds them, whoever unpacks them (root's tar would
# keep the archive's, another user's would apply the umask).
git -c tar.umask=022 archive --format=tar --prefix="kavent-$version/" HEAD |
  tar --no-same-owner --no-same-permissions -xf - -C "$work"

echo "=== dpkg-buildpackage"
build_options="parallel=$jobs"
if [ "${KAVENT_TEST_IN_BUILD:-0}" != 1 ]; then
  build_options="nocheck $build_options"
fi
# A fixed environment: the .buildinfo records it, and the build reads it.
(cd "$src" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" TMPDIR="$work/tmp" \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC SOURCE_DATE_EPOCH="$commit_time" \
  DEB_BUILD_OPTIONS="$build_options" dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; echo "dpkg-buildpackage failed: $work/build.log" >&2; exit 1; }

echo "=== dist"
changes="kavent_${version}_${arch}.changes"
# Every file the upload names, and the .changes itself.
mapfile -t upload < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' \
  "$work/$changes")
for f in "${upload[@]}" "$changes"; do
  rm -f "$dist/$f"
  cp "$work/$f" "$dist/$f"
done
# The page and what it links, from the package, so that they are its bytes.
deb="kavent_${version}_${arch}.deb"
dpkg-deb -x "$work/$deb" "$work/installed"
app=(kavent-sw.js kavent.webmanifest kavent-192.png kavent-512.png)
for f in kavent.html anleitung.html arbeitsblaetter.pdf "${app[@]}"; do
  cp "$work/installed/usr/share/kavent/$f" "$dist/"
done
cp "$work/installed/usr/share/doc/kavent/copyright" "$dist/LICENSES.txt"
sums=()
for f in "${upload[@]}" kavent.html anleitung.html arbeitsblaetter.pdf LICENSES.txt "${app[@]}"; do
  case "$f" in *.buildinfo) continue ;; esac
  sums+=("$f")
done
(cd "$dist" && sha256sum "${sums[@]}" >SHA256SUMS)
cat "$dist/SHA256SUMS"
