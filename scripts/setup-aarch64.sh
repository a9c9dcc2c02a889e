#!/usr/bin/env bash
# Installs, from Debian's packages, what the cross build for 64-bit ARM needs:
# the cross compiler, the user-mode emulator that runs its programs, and the
# arm64 builds of the libraries that the build without the window links,
# installed beside the machine's own through Debian's multiarch. Safe to run
# again: it installs only what is missing.
set -euo pipefail
source "$(dirname "$0")/install_missing.sh"

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo dpkg --add-architecture arm64
fi

packages=(
  g++-aarch64-linux-gnu qemu-user                 # the compiler; runs its programs
  libc6:arm64 libstdc++6:arm64                    # their loader and libraries, under `qemu-aarch64 -L /`
  libpng-dev:arm64 zlib1g-dev:arm64               # PNG pictures; the gzip-compressed console font
  libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64
)
install_missing "${packages[@]}"
