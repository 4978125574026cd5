#!/usr/bin/env bash
# The release files are reproducible and the package installs as it should.
#
# scripts/release.sh runs in two clones of HEAD at different paths, one
# after the other, with a different umask, time zone and locale: every file
# of dist/ must be byte-identical. The package must pass lintian without
# errors or warnings. Then, as root (or with KAVENT_INSTALL_TEST=1 through
# sudo), it is installed with dpkg -i and tried as the desktop would use it,
# and dpkg -r must take away every file it brought.
#
#   KAVENT_JOBS  parallel build jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/packages.sh
ensure_packages "${PACKAGE_TEST_PACKAGES[@]}"

repo="$PWD"
commit="$(git rev-parse HEAD)"
tmp="$(mktemp -d)"
installed=false
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
cleanup() {
  if [ "$installed" = true ]; then
    "${sudo[@]}" dpkg -r kavent >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: this checks HEAD; uncommitted changes are not in it."
fi

# clone_and_release DIR [ENV...]: a fresh clone of HEAD in DIR, released there.
clone_and_release() {
  local dir="$1"
  shift
  git clone --quiet --no-checkout "$repo" "$dir"
  git -C "$dir" -c advice.detachedHead=false checkout --quiet "$commit"
  env "$@" KAVENT_DIST="$dir/dist" bash "$dir/scripts/release.sh" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "scripts/release.sh in $dir"; }
}

echo "--- two release builds"
start=$SECONDS
clone_and_release "$tmp/a"
(umask 002 && clone_and_release "$tmp/second/clone-at-another-path" TZ=Pacific/Kiritimati LANG=C)
echo "built twice in $((SECONDS - start)) s"
first="$tmp/a/dist"
second="$tmp/second/clone-at-another-path/dist"
cat "$first/SHA256SUMS"
differ=()
for f in $(cd "$first" && ls); do
  cmp -s "$first/$f" "$second/$f" || differ+=("$f")
done
[ "$(cd "$first" && ls)" = "$(cd "$second" && ls)" ] || fail "the two dist/ hold different files"
if [ "${#differ[@]}" -ne 0 ]; then
  fail "not reproducible: ${differ[*]} (diffoscope $first/... $second/... shows where)"
fi
deb="$(cd "$first" && ls kavent_*.deb)"
[ "$(cd "$first" && sha256sum -c --quiet SHA256SUMS && echo ok)" = ok ] || fail "SHA256SUMS"

echo "--- lintian"
lintian_log="$tmp/lintian.log"
lintian --pedantic "$first/$deb" 2>&1 | grep -v 'running with root privileges' | tee "$lintian_log" || true
if grep -q '^[EW]: ' "$lintian_log"; then
  fail "lintian reports errors or warnings"
fi
desktop-file-validate --no-hints "$tmp/a/build/dist/stage/usr/share/applications/kavent.desktop" ||
  fail "desktop-file-validate"

if [ "$(id -u)" -ne 0 ] && [ "${KAVENT_INSTALL_TEST:-0}" != 1 ]; then
  echo "--- not root: the package is not installed (KAVENT_INSTALL_TEST=1 installs it with sudo)"
  exit 0
fi

echo "--- dpkg -i"
if dpkg-query -W -f='${Status}' kavent 2>/dev/null | grep -q 'install ok installed'; then
  echo "Note: kavent was installed already; it is replaced and removed at the end."
fi
"${sudo[@]}" dpkg -i "$first/$deb" >/dev/null
installed=true
files="$tmp/files"
dpkg-deb -c "$first/$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$files"
# A slim system tells dpkg to leave out documentation (path-exclude); the
# last rule that matches decides, as in dpkg.
left_out_by_dpkg() {
  local kind pattern left_out=1
  while read -r kind pattern; do
    # shellcheck disable=SC2053 # the pattern is a glob
    [[ "$1" == $pattern ]] || continue
    if [ "$kind" = path-exclude ]; then left_out=0; else left_out=1; fi
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null |
    sed -n 's/^[[:space:]]*\(path-exclude\|path-include\)[[:space:]=]*/\1 /p')
  return "$left_out"
}
left_out=0
while read -r f; do
  if [ ! -e "$f" ]; then
    left_out_by_dpkg "$f" || fail "$f is not installed"
    left_out=$((left_out + 1))
  fi
done <"$files"
[ "$left_out" -eq 0 ] || echo "Note: $left_out files left out by dpkg's path-exclude"

# The installed program runs a script and saves a configuration with the
# default name; loaded again from the command line, it is the same state.
lesson="$tmp/Lektion mit Leerzeichen"
mkdir -p "$lesson"
cat >"$tmp/save.txt" <<'EOF'
# A push at the left end, one image, then Datei, "Konfiguration speichern   I",
# the name "Test".
wait 500
move 40 280
wait 300
click 40 280
wait 200
key +
wait 100
key Esc
wait 50
key Enter
wait 100
key Down
wait 30
key Down
wait 30
key Down
wait 30
key Down
wait 30
key Down
wait 30
key Enter
wait 300
key Enter
wait 300
dump saved.json
EOF
printf 'wait 500\ndump loaded.json\n' >"$tmp/load.txt"
(cd "$tmp" && /usr/bin/kavent-headless --dir "$lesson" save.txt) || fail "kavent-headless save.txt"
(cd "$tmp" && /usr/bin/kavent-headless --dir "$lesson" load.txt -- Test.cfg) ||
  fail "kavent-headless load.txt -- Test.cfg"
# The launcher hands some files over through a link named lesson.cfg.
ln -s "$lesson/Test.cfg" "$tmp/lesson.cfg"
(cd "$tmp" && /usr/bin/kavent-headless --dir "$lesson" load.txt -- "$tmp/lesson.cfg") ||
  fail "kavent-headless load.txt -- lesson.cfg"
# The file holds the dumped chain; a fresh start's chain is at rest, the
# loaded one is not (the last load was through the link).
python3 - "$lesson/Test.cfg" "$tmp/saved.json" "$tmp/loaded.json" <<'EOF' ||
import json, struct, sys
data = open(sys.argv[1], "rb").read()
saved, loaded = (json.load(open(name)) for name in sys.argv[2:])
levels = {"ChainPrev2": 59, "ChainPrev": 739, "ChainCur": 1419, "ChainNew": 2099}
ok = len(data) == 2810 and data[:3] == b"\x0b\x0b\x0b" and any(saved["ChainNew"])
ok = ok and all(list(struct.unpack_from("<133i", data, at)) == saved[name]
                for name, at in levels.items())
sys.exit(0 if ok and any(loaded["ChainCur"]) else 1)
EOF
  fail "the saved Test.cfg does not hold the saved state, or it does not load"
grep -qx /usr/share/man/de/man1/kavent.1.gz "$files" || fail "the package has no German manual page"
if [ -e /usr/share/man/man1/kavent.1.gz ]; then
  if ! man -w kavent >/dev/null || ! man -w kavent-headless >/dev/null; then
    fail "the manual pages"
  fi
fi
if [ -e /usr/share/man/de/man1/kavent.1.gz ]; then
  [ "$(man -L de -w kavent)" = /usr/share/man/de/man1/kavent.1.gz ] || fail "the German manual page"
fi
desktop-file-validate --no-hints /usr/share/applications/kavent.desktop || fail "desktop-file-validate"

echo "--- the file type"
printf '[General]\nname=Beispiel\nsize=2810\n' >"$lesson/andere.cfg"
cp "$lesson/Test.cfg" "$lesson/WELLE.CFG"
type_of() { XDG_CURRENT_DESKTOP='' xdg-mime query filetype "$1"; }
for f in Test.cfg WELLE.CFG; do
  [ "$(type_of "$lesson/$f")" = application/x-kavent-config ] ||
    fail "$f is $(type_of "$lesson/$f")"
done
[ "$(type_of "$lesson/andere.cfg")" != application/x-kavent-config ] ||
  fail "an INI file .cfg is taken for a configuration"
[ "$(XDG_CURRENT_DESKTOP='' xdg-mime query default application/x-kavent-config)" = kavent.desktop ] ||
  fail "kavent.desktop does not open configurations"

# A double click (xdg-open, as a desktop without its own opener does it)
# starts kavent in the lesson's folder with the lesson; the window runs on
# SDL's dummy driver. The processes are found by a mark in their
# environment and ended by their ids.
mark="kavent-check-$$-$RANDOM"
started() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ "$proc/exe" -ef /usr/bin/kavent ]] || continue
    if { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qx "KAVENT_CHECK_MARK=$mark"; then
      echo "${proc#/proc/}"
    fi
  done
}
# expect_start COMMAND...: COMMAND starts kavent; prints its folder and arguments.
expect_start() {
  env KAVENT_CHECK_MARK="$mark" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DISPLAY=:0 \
    XDG_CURRENT_DESKTOP='' "$@" >/dev/null 2>&1 &
  local pid=""
  for _ in $(seq 100); do
    pid="$(started)"
    [ -z "$pid" ] || break
    sleep 0.1
  done
  [ -n "$pid" ] || fail "$* started no kavent"
  echo "$(readlink "/proc/$pid/cwd")|$(tr '\0' ' ' <"/proc/$pid/cmdline")"
  kill "$pid"
  for _ in $(seq 50); do
    [ -e "/proc/$pid" ] || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait || true
}
seen="$(expect_start xdg-open "$lesson/Test.cfg")"
[ "$seen" = "$lesson|/usr/bin/kavent Test.cfg " ] || fail "a double click on Test.cfg: $seen"
# A name the program would not take for a configuration goes through a link.
seen="$(expect_start xdg-open "$lesson/WELLE.CFG")"
case "$seen" in
  "$lesson|/usr/bin/kavent "*/lesson.cfg" ") ;;
  *) fail "a double click on WELLE.CFG: $seen" ;;
esac
# From the menu: the start folder, made when missing.
seen="$(expect_start env KAVENT_DIR="$tmp/start" /usr/libexec/kavent/kavent-start)"
[ "$seen" = "$tmp/start|/usr/bin/kavent " ] || fail "the menu's start: $seen"
# The new start folder holds the prepared lessons; the guide is installed.
for description in "$repo"/lessons/*.txt; do
  name="$(basename "$description" .txt).cfg"
  cmp -s "$tmp/start/$name" "/usr/share/kavent/lektionen/$name" ||
    fail "the menu's new start folder lacks the lesson $name"
done
grep -q 'Anleitung' /usr/share/kavent/anleitung.html || fail "the teacher's guide is not installed"
pdftotext /usr/share/kavent/arbeitsblaetter.pdf - | grep -q "Arbeitsblatt 1 " ||
  fail "the worksheets are not installed"

echo "--- dpkg -r"
"${sudo[@]}" dpkg -r kavent >/dev/null
installed=false
while read -r f; do
  [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done <"$files"
for d in /usr/share/kavent /usr/share/doc/kavent /usr/libexec/kavent; do
  [ ! -e "$d" ] || fail "$d is left after dpkg -r"
done
[ "$(type_of "$lesson/Test.cfg")" != application/x-kavent-config ] ||
  fail "the file type is still known after dpkg -r"
echo "release files reproducible, package checked in $((SECONDS - start)) s"
