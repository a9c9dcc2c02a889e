#!/usr/bin/env bash
# Sets up and builds the plotter as a web page, then serves it at
# http://127.0.0.1:8000/. The page is built into build-web/ (index.html with
# mandel16.js, mandel16.wasm, the page's scripts and style, its manifest, icons
# and service worker): any static file server can serve that folder as it is.
#
#   ./scripts/web.sh           set up, build and serve
#   ./scripts/web.sh --build   set up and build only
set -euo pipefail
cd "$(dirname "$0")/.."

serve=true
case "${1:-}" in
  "") ;;
  --build) serve=false ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

bash scripts/setup-web.sh

# Debian's emscripten works from its own prebuilt libraries (a frozen cache in
# /usr/share/emscripten/cache): another cache folder has none of them.
unset EM_CACHE
# Its tools need acorn from Debian's node modules; a node that is not
# Debian's own does not look there by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web --parallel "$(nproc)"

$serve || exit 0
echo "The plotter is at http://127.0.0.1:8000/ (Ctrl+C stops the server)"
cd build-web
exec python3 -m http.server 8000 --bind 127.0.0.1
