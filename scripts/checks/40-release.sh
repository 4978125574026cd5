#!/usr/bin/env bash
# The release is reproducible, and the package is right, checked without
# changing this machine.
#
# scripts/release.sh (dpkg-buildpackage) runs in two clones of HEAD at
# different paths. The second runs as a user who is not root (made for the
# check in a private mount namespace: /etc/passwd is a copy there), with a
# different umask, time zone and locale, with no network, and with the whole
# system read-only but its own clone and an empty /tmp of its own, which it
# must leave empty: so the build opens no connection and writes nothing
# outside its folders. Every file of dist/ must be
# byte-identical; the .buildinfo may differ only in its Build-Date, the
# .changes only in the .buildinfo's checksums. lintian --pedantic on the
# upload (.dsc and .debs) must give no error or warning, and every link of
# the page must resolve in dist/ and in the package.
#
# Then, as root (or with KAVENT_INSTALL_TEST=1 through sudo), piuparts
# installs, purges and installs again the package in a clean Debian 12 made
# by debootstrap (its base is kept in build/piuparts/, so a second run does
# not fetch it again); inside that system, after each install, the
# autopkgtest runs and the desktop's checks (scripts/checks/release/): file
# type by content, a double click with xdg-open, the menu's launcher.
# This machine's packages are the same after the check as before it.
#
#   KAVENT_JOBS  parallel build jobs
#   KAVENT_MIRROR  the Debian mirror for debootstrap and piuparts
#   KAVENT_CHECK_KEEP=1  keeps the check's folder (both builds) for diffoscope
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/packages.sh
ensure_packages "${PACKAGE_TEST_PACKAGES[@]}"

repo="$PWD"
commit="$(git rev-parse HEAD)"
mirror="${KAVENT_MIRROR:-http://deb.debian.org/debian}"
tmp="$(mktemp -d)"
chmod 0755 "$tmp"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
cleanup() {
  if [ "${KAVENT_CHECK_KEEP:-0}" = 1 ]; then
    echo "Kept: $tmp"
  else
    "${sudo[@]}" rm -rf "$tmp"
  fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: this checks HEAD; uncommitted changes are not in it."
fi
package_state() {
  dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' | LC_ALL=C sort
}
package_state >"$tmp/packages-before"

# clone DIR: a fresh clone of HEAD in DIR.
clone() {
  git clone --quiet --no-checkout "$repo" "$1"
  git -C "$1" -c advice.detachedHead=false checkout --quiet "$commit"
}

echo "--- two release builds"
start=$SECONDS
first_clone="$tmp/a"
clone "$first_clone"
KAVENT_DIST="$first_clone/dist" bash "$first_clone/scripts/release.sh" >"$tmp/a.log" 2>&1 ||
  { cat "$tmp/a.log"; fail "scripts/release.sh in $first_clone"; }
echo "first build (root, as the machine is) in $((SECONDS - start)) s"

second_clone="$tmp/second/clone-at-another-path"
mkdir -p "$tmp/second"
clone "$second_clone"
second_env=(TZ=Pacific/Kiritimati LANG=C KAVENT_DIST="$second_clone/dist"
            KAVENT_JOBS="${KAVENT_JOBS:-$(nproc)}" PATH=/usr/sbin:/usr/bin:/sbin:/bin)
if [ "$(id -u)" -eq 0 ]; then
  # A user of the check's own, known only inside the namespace.
  uid=64123
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
    uid=$((uid + 1))
  done
  cp /etc/passwd "$tmp/passwd"
  cp /etc/group "$tmp/group"
  echo "kavent-check:x:$uid:$uid:release check:$second_clone/home:/bin/sh" >>"$tmp/passwd"
  echo "kavent-check:x:$uid:" >>"$tmp/group"
  mkdir -p "$second_clone/home"
  chown -R "$uid:$uid" "$tmp/second"
  second_start=$SECONDS
  # Its clone is the one place it may write; the rest of / is read-only,
  # but for a /tmp of its own (dwz keeps its temporary files there, whatever
  # TMPDIR says), which must be empty again at the end.
  unshare --mount --net --propagation private bash -c '
    set -e
    tmp="$1" clone="$2"
    shift 2
    mount --bind "$tmp/passwd" /etc/passwd
    mount --bind "$tmp/group" /etc/group
    mount --bind "$clone" /mnt
    mount -t tmpfs -o mode=1777 kavent-check-tmp /tmp
    mkdir -p "$clone"
    mount --move /mnt "$clone"
    mount -o remount,bind,ro /
    setpriv --reuid=kavent-check --regid=kavent-check --clear-groups "$@"
    left="$(find /tmp -mindepth 1 ! -path "$clone" ! -path "$clone/*" | grep -vFx "$(
      d="$clone"; while [ "$d" != /tmp ]; do d="$(dirname "$d")"; echo "$d"; done)" || true)"
    if [ -n "$left" ]; then
      echo "left in /tmp by the build: $left" >&2
      exit 1
    fi
  ' check "$tmp" "$tmp/second" env -i HOME="$second_clone/home" \
    bash -c 'umask 002 && exec "$@"' umask env "${second_env[@]}" \
    bash "$second_clone/scripts/release.sh" >"$tmp/second.log" 2>&1 ||
    { cat "$tmp/second.log"; fail "scripts/release.sh as an unprivileged user, offline, read-only /"; }
  echo "second build (unprivileged, no network, / read-only) in $((SECONDS - second_start)) s"
else
  echo "Note: not root; the second build runs as $(id -un) with the network and / as they are"
  (umask 002 && env "${second_env[@]}" HOME="$HOME" bash "$second_clone/scripts/release.sh") \
    >"$tmp/second.log" 2>&1 || { cat "$tmp/second.log"; fail "scripts/release.sh in $second_clone"; }
fi
first="$first_clone/dist"
second="$second_clone/dist"
cat "$first/SHA256SUMS"
[ "$(cd "$first" && ls)" = "$(cd "$second" && ls)" ] || fail "the two dist/ hold different files"
# What a build records of its moment (see scripts/release.sh).
without_moment() {
  case "$1" in
    *.buildinfo) grep -v '^Build-Date: ' "$1" ;;
    *.changes) grep -v '\.buildinfo$' "$1" ;;
    *) cat "$1" ;;
  esac
}
differ=()
for f in $(cd "$first" && ls); do
  cmp -s <(without_moment "$first/$f") <(without_moment "$second/$f") || differ+=("$f")
done
if [ "${#differ[@]}" -ne 0 ]; then
  fail "not reproducible: ${differ[*]} (diffoscope $first/... $second/... shows where)"
fi
(cd "$first" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS"
changes="$(cd "$first" && ls kavent_*.changes)"
deb="$(cd "$first" && ls kavent_*.deb)"
# The upload's own checksums, as dput and dak check them.
(cd "$first" && sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* /\1  /p' "$changes" |
  sha256sum -c --quiet) || fail "the checksums in $changes"

echo "--- lintian"
lintian_log="$tmp/lintian.log"
lintian --pedantic "$first/$changes" 2>&1 | grep -v 'running with root privileges' |
  tee "$lintian_log" || true
if grep -q '^[EW]: ' "$lintian_log"; then
  fail "lintian reports errors or warnings"
fi

echo "--- the page's links and the worksheets"
dpkg-deb -x "$first/$deb" "$tmp/package"
for pdf in "$first/arbeitsblaetter.pdf" "$tmp/package/usr/share/kavent/arbeitsblaetter.pdf"; do
  # Read whole first: grep -q would end pdftotext early, which pipefail counts.
  sheets="$(pdftotext "$pdf" -)" || fail "pdftotext $pdf"
  grep -qw "Arbeitsblatt 1" <<<"$sheets" || fail "no worksheets in $pdf"
done
python3 scripts/checks/release/page_links.py "$first" kavent.html anleitung.html ||
  fail "a link of the page in dist/"
python3 scripts/checks/release/page_links.py "$tmp/package/usr/share/kavent" kavent.html \
  anleitung.html || fail "a link of the page in the package"
# What the service worker keeps for a start without a network, and the
# manifest's icons, stand beside the page.
for where in "$first" "$tmp/package/usr/share/kavent"; do
  for f in $(sed -n "s/^const START = \[\(.*\)\];/\1/p" "$where/kavent-sw.js" | tr -d "',") \
           $(sed -n 's/.*"src": "\([^"]*\)".*/\1/p' "$where/kavent.webmanifest"); do
    [ -f "$where/$f" ] || fail "$f is not beside the page in $where"
  done
done
desktop-file-validate --no-hints "$tmp/package/usr/share/applications/kavent.desktop" ||
  fail "desktop-file-validate"

if [ "$(id -u)" -ne 0 ] && [ "${KAVENT_INSTALL_TEST:-0}" != 1 ]; then
  echo "--- not root: piuparts is not run (KAVENT_INSTALL_TEST=1 runs it with sudo)"
  exit 0
fi

echo "--- piuparts in a clean Debian 12"
piuparts_start=$SECONDS
base="$repo/build/piuparts/bookworm-minbase.tar.gz"
if [ ! -s "$base" ]; then
  mkdir -p "$(dirname "$base")"
  "${sudo[@]}" debootstrap --variant=minbase bookworm "$tmp/base" "$mirror" >"$tmp/debootstrap.log" 2>&1 ||
    { tail -20 "$tmp/debootstrap.log"; fail "debootstrap"; }
  "${sudo[@]}" tar -C "$tmp/base" -czf "$base.partial" .
  "${sudo[@]}" mv "$base.partial" "$base"
  "${sudo[@]}" rm -rf "$tmp/base"
  echo "made the base system $base in $((SECONDS - piuparts_start)) s"
fi
scripts="$tmp/piuparts-scripts"
mkdir -p "$scripts"
cp scripts/checks/release/post_setup_* scripts/checks/release/post_purge_* "$scripts/"
# piuparts copies only the scripts into its system: the one after each
# install carries what it needs from the source (the autopkgtest and its
# goldens, the checks) and unpacks it before it runs.
{
  printf '#!/bin/sh\nset -eu\nrm -rf /tmp/kavent-source\nmkdir /tmp/kavent-source\n'
  printf 'base64 -d <<"SOURCE" | tar -xf - -C /tmp/kavent-source\n'
  git -C "$first_clone" archive --format=tar HEAD debian lessons docs/anleitung \
    scripts/checks/release | base64
  printf 'SOURCE\nexec /tmp/kavent-source/scripts/checks/release/post_install_kavent\n'
} >"$scripts/post_install_kavent"
chmod +x "$scripts/post_install_kavent"
"${sudo[@]}" piuparts --basetgz="$base" --distribution=bookworm --mirror="$mirror main" \
  --tmpdir="$tmp" --scriptsdir="$scripts" --install-purge-install --no-upgrade-test \
  --log-file="$tmp/piuparts.log" "$first/$deb" >/dev/null 2>&1 ||
  { grep -v '^[0-9:.]* DEBUG' "$tmp/piuparts.log" | tail -60; fail "piuparts"; }
grep -q 'PASS: Installation and purging test' "$tmp/piuparts.log" || fail "piuparts did not pass"
grep -c -- '--- the package works as installed' "$tmp/piuparts.log" | grep -qx 2 ||
  fail "the checks inside the clean system did not run after both installs"
echo "piuparts and the checks inside it in $((SECONDS - piuparts_start)) s"

package_state >"$tmp/packages-after"
diff "$tmp/packages-before" "$tmp/packages-after" || fail "this machine's packages changed"
echo "release files reproducible, package checked in $((SECONDS - start)) s"
