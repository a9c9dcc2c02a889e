#!/bin/sh
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# Runs a Windows program under Wine in the prefix PREFIX (a folder of the
# build's, never the user's home), making the prefix first if it does not
# exist yet: once, also when many programs start at the same moment, and with
# no dialogs (no offer to install .NET or the HTML engine). Wine's own
# messages are left out, so that the program's output is its own.
set -eu
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.made" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.made" ]; then
      rm -rf "$prefix"
      wineboot --init >/dev/null 2>&1
      wineserver --wait
      touch "$prefix/.made"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
