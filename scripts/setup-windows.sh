#!/usr/bin/env bash
# Installs, from Debian's packages, what the cross build for 64-bit Windows
# needs: the MinGW-w64 compiler (its posix threads flavour), Wine to run its
# programs and tests, GoogleTest's sources to build the tests with that
# compiler, and NSIS, which makes the installer. Safe to run again: it
# installs only what is missing.
set -euo pipefail
source "$(dirname "$0")/install_missing.sh"

packages=(
  g++-mingw-w64-x86-64-posix   # the compiler and the Windows libraries it links
  wine64                       # runs the programs and their tests
  googletest                   # GoogleTest's sources, built for Windows with the tests
  nsis                         # the installer
  xvfb xdotool                 # the window's end-to-end test
)
install_missing "${packages[@]}"
