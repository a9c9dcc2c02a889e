#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the plotter and the tests
# need and this machine lacks. Safe to run again: it installs only what is missing.
set -euo pipefail
source "$(dirname "$0")/install_missing.sh"

packages=(
  g++ cmake make pkg-config          # the tool chain
  libsdl2-dev                        # the window and the keyboard
  libpng-dev zlib1g-dev              # PNG pictures; the gzip-compressed console font
  console-data                       # default8x16.psf.gz, the screen's glyphs
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev           # the fuzzer
  clang-format                       # the C++ files' layout (tests/format_test.sh)
  xvfb xdotool x11-apps x11-utils openbox libx11-dev  # end-to-end tests of the real window
  dpkg-dev man-db desktop-file-utils # the Debian package: dependencies, manual pages, desktop entry
  chromium                           # the web page's tests, in a real browser
)
# The browser tests' driver comes from npm; a node of another origin may have
# brought its own npm, which Debian's would clash with.
command -v npm >/dev/null || packages+=(npm)

install_missing "${packages[@]}"
