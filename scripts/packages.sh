# Sourced by the scripts: installs the Debian packages that are missing, and
# builds the web preset with what it needs.
# A machine that has them all installs nothing and needs no network.

# ensure_packages PACKAGE...
ensure_packages() {
  remove_old_source_lists
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# What building the program needs (the tests' framework included: the build
# configures them too; python3-markdown turns the teacher's guide into HTML,
# python3-pil grids the worksheets' diagrams, python3-reportlab writes their
# PDF in DejaVu).
GUIDE_PACKAGES=(python3 python3-markdown python3-pil python3-reportlab fonts-dejavu-core)
BUILD_PACKAGES=(cmake ninja-build g++ libsdl2-dev console-setup-linux hershey-fonts-data
                libpng-dev zlib1g-dev libgif-dev libqrencode-dev googletest libgtest-dev
                "${GUIDE_PACKAGES[@]}")
# The web page (Emscripten; the font generator runs on the build machine),
# served by python3.
WEB_PACKAGES=(cmake ninja-build g++ zlib1g-dev console-setup-linux hershey-fonts-data emscripten
              nodejs dpkg-dev librsvg2-bin "${GUIDE_PACKAGES[@]}")
# Its tests: the scripted machine under node, the page in chromium and
# firefox-esr, driven by puppeteer-core from npm, and in WebKitGTK through its
# WebDriver under Xvfb, with real input from xdotool; the shared link's QR code
# read back by zbarimg from a screenshot scaled by ImageMagick. Debian's npm
# only where the installed node does not bring one (a node from elsewhere
# conflicts with it).
WEB_TEST_PACKAGES=("${WEB_PACKAGES[@]}" chromium firefox-esr webkit2gtk-driver xvfb xdotool
                   zbar-tools imagemagick)
if ! command -v npm >/dev/null 2>&1; then
  WEB_TEST_PACKAGES+=(npm)
fi
# The ARM64 check: Debian's cross compiler and qemu-user (the target's
# libraries are unpacked into the build, not installed).
ARM64_PACKAGES=("${BUILD_PACKAGES[@]}" g++-aarch64-linux-gnu qemu-user)
# The release files (scripts/release.sh): the source package's
# Build-Depends (debian/control), and dpkg-buildpackage with debhelper.
RELEASE_PACKAGES=("${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" git dpkg-dev debhelper librsvg2-bin)
# Checking the package (scripts/checks/40-release.sh): lintian, the desktop
# entry, and piuparts, which tries the package in a clean Debian made by
# debootstrap; the desktop's checks run in that system too; pdftotext reads
# the worksheets.
PACKAGE_TEST_PACKAGES=("${RELEASE_PACKAGES[@]}" lintian desktop-file-utils piuparts debootstrap
                       poppler-utils)
# And what the tests need as well: the sanitizer and fuzz builds, the
# benchmarks, the real-window check, the format check, the web page's and
# the WebAssembly numbers' checks, and LibreOffice Calc and pandas for the
# recording's tables.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" clang clang-format libbenchmark-dev libmuparser-dev
               libclang-rt-14-dev xvfb xdotool imagemagick xauth libreoffice-calc-nogui
               python3-pandas
               "${WEB_TEST_PACKAGES[@]}" "${ARM64_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}")

# For a build with Debian's Emscripten: its compiler needs Debian's node
# modules. Its cache of built libraries is frozen (nothing is built into it)
# and read-only for users other than root; the build uses it as it is when
# it holds what the build needs, and otherwise a copy in build/ that the
# compiler may add to. The same libraries give the same page either way.
# The probe is a small program with what the page uses (exceptions, the
# C++ library, Asyncify) linked against the cache.
#   prepare_emscripten [FOLDER]  FOLDER for the probe and the copy (build/)
prepare_emscripten() {
  export NODE_PATH=/usr/share/nodejs
  [ -z "${EM_CACHE:-}" ] || return 0
  local system=/usr/share/emscripten/cache
  local folder
  folder="$(realpath -m "${1:-build}")"
  local probe="$folder/emscripten-probe"
  rm -rf "$probe"
  mkdir -p "$probe"
  cat >"$probe/probe.cpp" <<'PROBE'
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>
int main(int argc, char**) {
  std::vector<std::string> words(argc, "probe");
  try {
    if (argc > 1) throw std::runtime_error(words[0]);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  }
  return static_cast<int>(words.size());
}
PROBE
  if (cd "$probe" && TMPDIR="$probe" EM_CACHE="$system" em++ -fexceptions -sASYNCIFY=1 \
        -sALLOW_MEMORY_GROWTH=1 probe.cpp -o probe.js >probe.log 2>&1); then
    rm -rf "$probe"
    return 0
  fi
  local copy="$folder/emscripten-cache"
  echo "Note: Emscripten's cache lacks what the build needs ($(tail -1 "$probe/probe.log"));" \
    "building into a copy in $copy"
  rm -rf "$probe"
  if [ ! -d "$copy" ]; then
    cp -R "$system" "$copy.partial"
    mv "$copy.partial" "$copy"
  fi
  export EM_CACHE="$copy" EM_FROZEN_CACHE=""
}

# Earlier builds fetched giflib's source with apt-get source and added these
# lists for it; its source is in third_party/ now, and the lists go.
remove_old_source_lists() {
  local lists=()
  local list
  for list in /etc/apt/sources.list.d/kavent-deb-src.list /etc/apt/sources.list.d/kavent-src-*.sources; do
    [ -e "$list" ] && lists+=("$list")
  done
  [ "${#lists[@]}" -ne 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Removing the source lists of earlier builds: ${lists[*]}"
    rm -f "${lists[@]}"
  else
    # Not worth a password prompt: nothing here needs them gone.
    echo "Note: earlier builds added ${lists[*]}; sudo rm -f them, they are not used any more"
  fi
}

# build_web [BUILD-ARGUMENTS...]: configures and builds the web preset,
# installing what it needs first. KAVENT_JOBS limits the parallel jobs.
build_web() {
  ensure_packages "${WEB_PACKAGES[@]}"
  prepare_emscripten
  cmake --preset web >/dev/null
  cmake --build --preset web -j "${KAVENT_JOBS:-$(nproc)}" "$@"
}
