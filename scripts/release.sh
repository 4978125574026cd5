#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package
# kavent_VERSION_ARCH.deb, the web page kavent.html, the source archive
# kavent-VERSION.tar.gz (git archive of HEAD) and SHA256SUMS.
#
# Everything is built from HEAD as the archive holds it (uncommitted changes
# are not in a release), so that anyone can rebuild a published file from
# its source: the same commit gives the same bytes in any folder, at any
# time. Timestamps come from the last commit (SOURCE_DATE_EPOCH), build
# paths are mapped away (-ffile-prefix-map), file order, owners and modes
# are fixed.
#
#   KAVENT_DIST  where the files go (default dist/ in the checkout)
#   KAVENT_JOBS  parallel build jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
ensure_packages "${RELEASE_PACKAGES[@]}"

root="$PWD"
dist="${KAVENT_DIST:-$root/dist}"
work="$root/build/dist"
jobs="${KAVENT_JOBS:-$(nproc)}"

SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

version="$(sed -n 's/^project(kavent VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
changelog_version="$(sed -n '1s/^kavent (\([^)]*\)).*/\1/p' packaging/changelog)"
if [ "$changelog_version" != "$version" ]; then
  echo "packaging/changelog is at $changelog_version, CMakeLists.txt at $version" >&2
  exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: uncommitted changes are not in the release, it is built from HEAD."
fi

rm -rf "$work"
mkdir -p "$work" "$dist"
src="$work/kavent-$version"
git archive --format=tar --prefix="kavent-$version/" HEAD >"$work/source.tar"
tar -xf "$work/source.tar" -C "$work"

# Paths in the programs (source file names) read the same wherever the
# checkout is; the hardening is Debian's usual.
flags="-ffile-prefix-map=$work=."

echo "=== the programs"
cmake -S "$src" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVENT_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DKAVENT_WEB_PAGE="$work/web/kavent.html" \
  -DCMAKE_CXX_FLAGS="$flags -fstack-protector-strong -D_FORTIFY_SOURCE=2" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$work/native" -j "$jobs" --target kavent kavent-headless kavent-install-files

echo "=== the web page"
prepare_emscripten
# Its GIF writer: giflib's source package, inside the tree the build maps away.
fetch_giflib_source
mkdir -p "$src/build"
cp -R build/giflib-source "$src/build/"
(cd "$src" && cmake --preset web -B "$work/web" -DCMAKE_CXX_FLAGS="$flags" >/dev/null)
cmake --build "$work/web" -j "$jobs" --target kavent

echo "=== the package"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$work/native" >/dev/null
# As Debian's dh_strip does: no symbols, no compiler's notes.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/kavent" \
  "$stage/usr/bin/kavent-headless"
install -D -m 0644 packaging/lintian-overrides "$stage/usr/share/lintian/overrides/kavent"
mkdir "$stage/DEBIAN"
# dpkg-shlibdeps wants a source package's control file to run in.
mkdir -p "$work/shlibs/debian"
printf 'Source: kavent\n\nPackage: kavent\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends="$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$stage/usr/bin/kavent" \
  -e"$stage/usr/bin/kavent-headless" | sed -n 's/^shlibs:Depends=//p')"
# As dpkg-gencontrol counts: each file in whole KiB, everything else 1 KiB.
installed_size="$(find "$stage" -path "$stage/DEBIAN" -prune -o -mindepth 1 -printf '%y %s\n' |
  awk '{ total += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print total }')"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@INSTALLED_SIZE@/$installed_size/" packaging/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -perm /111 -exec chmod 0755 {} +
find "$stage" -type f ! -perm /111 -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb="kavent_${version}_${arch}.deb"
rm -f "$dist/$deb"
# One compressor thread: xz's output depends on how it splits the work.
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$stage" "$dist/$deb" >/dev/null

echo "=== the page, the source archive, the sums"
cp "$work/web/kavent.html" "$work/native/doc/arbeitsblaetter.pdf" "$dist/"
gzip -9n <"$work/source.tar" >"$dist/kavent-$version.tar.gz"
(cd "$dist" && sha256sum "$deb" kavent.html arbeitsblaetter.pdf "kavent-$version.tar.gz" >SHA256SUMS)
cat "$dist/SHA256SUMS"
