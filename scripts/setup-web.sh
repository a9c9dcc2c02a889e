#!/usr/bin/env bash
# Installs, from Debian's packages, what the web page's build needs
# (scripts/web.sh): Debian's emscripten with its prebuilt libraries, and what
# runs on this machine during the build (the glyph generator, and the icon
# generator of the installed page) and after it (the static server). Safe to run again: it installs only what is missing.
set -euo pipefail
source "$(dirname "$0")/install_missing.sh"

packages=(
  emscripten                         # C++ to WebAssembly
  g++ cmake make zlib1g-dev          # the glyph generator, built and run on this machine
  libpng-dev                         # the icon generator, the same
  console-data                       # default8x16.psf.gz, the screen's glyphs
  python3                            # the static server of scripts/web.sh
)
install_missing "${packages[@]}"
