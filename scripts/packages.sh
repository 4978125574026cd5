# Sourced by the scripts: installs the Debian packages that are missing, and
# builds the web preset with what it needs.
# A machine that has them all installs nothing and needs no network.

# ensure_packages PACKAGE...
ensure_packages() {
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
# The release files (scripts/release.sh): both builds, the icon's PNGs drawn
# from its SVG, the package's dependencies read from the programs.
RELEASE_PACKAGES=("${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" git dpkg-dev librsvg2-bin)
# Checking the package: lintian, the desktop entry, the file type as the
# desktop sees it (xdg-mime asks File::MimeInfo outside GNOME and KDE), the
# worksheets' text.
PACKAGE_TEST_PACKAGES=("${RELEASE_PACKAGES[@]}" lintian desktop-file-utils shared-mime-info
                       xdg-utils libfile-mimeinfo-perl poppler-utils)
# And what the tests need as well: the sanitizer and fuzz builds, the
# benchmarks, the real-window check, the format check, the web page's and
# the WebAssembly numbers' checks, and LibreOffice Calc for the recording's
# German table (poppler-utils, which reads the worksheets' PDF, comes with
# the package's checks).
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" clang clang-format libbenchmark-dev libmuparser-dev
               libclang-rt-14-dev xvfb xdotool imagemagick xauth libreoffice-calc-nogui
               "${WEB_TEST_PACKAGES[@]}" "${ARM64_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}")

# For a build with Debian's Emscripten: its compiler needs Debian's node
# modules, and keeps its cache beside itself; where that is not writable (not
# root), a cache of the user's own.
prepare_emscripten() {
  export NODE_PATH=/usr/share/nodejs
  if [ -z "${EM_CACHE:-}" ] && [ ! -w /usr/share/emscripten/cache ]; then
    export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/emscripten"
  fi
}

# giflib's source from Debian's source package, for the WebAssembly build's
# GIF writer (the same library the native build links), into
# build/giflib-source. apt-get source needs deb-src lines: where the machine
# has none, a list of its own is added beside its others.
fetch_giflib_source() {
  if compgen -G "build/giflib-source/giflib-*/egif_lib.c" >/dev/null; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The machine's own archives, for sources as well.
    {
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null || true
    } | "${sudo[@]}" tee /etc/apt/sources.list.d/kavent-deb-src.list >/dev/null
    local list
    for list in /etc/apt/sources.list.d/*.sources; do
      [ -e "$list" ] || continue
      grep -q '^Types: deb$' "$list" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$list" |
        "${sudo[@]}" tee "/etc/apt/sources.list.d/kavent-src-$(basename "$list")" >/dev/null
    done
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  fi
  rm -rf build/giflib-source
  mkdir -p build/giflib-source
  (cd build/giflib-source && apt-get source giflib)
}

# build_web [BUILD-ARGUMENTS...]: configures and builds the web preset,
# installing what it needs first. KAVENT_JOBS limits the parallel jobs.
build_web() {
  ensure_packages "${WEB_PACKAGES[@]}"
  fetch_giflib_source
  prepare_emscripten
  cmake --preset web >/dev/null
  cmake --build --preset web -j "${KAVENT_JOBS:-$(nproc)}" "$@"
}
