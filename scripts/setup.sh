#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the plotter and the tests
# need and this machine lacks. Safe to run again: it installs only what is missing.
#
#   scripts/setup.sh         everything for the desktop program and the tests
#   scripts/setup.sh --web   what the web page's build needs (scripts/web.sh)
set -euo pipefail

case "${1:-}" in
  "")
    packages=(
      g++ cmake make pkg-config          # the tool chain
      libsdl2-dev                        # the window and the keyboard
      libpng-dev zlib1g-dev              # PNG pictures; the gzip-compressed console font
      console-data                       # default8x16.psf.gz, the screen's glyphs
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev           # the fuzzer
      xvfb xdotool x11-apps x11-utils openbox libx11-dev  # end-to-end tests of the real window
      dpkg-dev man-db desktop-file-utils # the Debian package: dependencies, manual pages, desktop entry
      chromium                           # the web page's tests, in a real browser
    )
    # The browser tests' driver comes from npm; a node of another origin may
    # have brought its own npm, which Debian's would clash with.
    command -v npm >/dev/null || packages+=(npm)
    ;;
  --web)
    packages=(
      emscripten                         # C++ to WebAssembly, with Debian's prebuilt libraries
      g++ cmake make zlib1g-dev          # the glyph generator, run on this machine
      console-data                       # default8x16.psf.gz, the screen's glyphs
      python3                            # the static server of scripts/web.sh
    )
    ;;
  *)
    echo "usage: $0 [--web]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
