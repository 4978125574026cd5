#!/usr/bin/env bash
# Builds the web page build/web/kavent.html (installing what is missing) and
# serves its folder on this computer. The page is one file: it also works
# opened straight from disk, or copied to any web server.
#   PORT  the port to serve on (default 8080)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
build_web --target kavent
port="${PORT:-8080}"
echo
echo "KAVENT 1 L: http://localhost:$port/kavent.html   (Ctrl+C ends the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
