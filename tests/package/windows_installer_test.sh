#!/usr/bin/env bash
# The Windows installer, built from this build directory, run silently in a
# Wine prefix made for the test: it installs both programs, the licence, a
# Start-menu entry and an uninstaller; the installed replay tool draws a
# picture; the uninstaller, run silently too, takes every file away again.
#
#   windows_installer_test.sh BUILD_DIR WINE_RUN
set -uo pipefail
build="$1"
wine_run="$2"
work="$(mktemp -d)"
prefix="$work/wine-prefix"
trap 'WINEPREFIX="$prefix" wineserver --kill 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL (Windows installer): $*"
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 5 "$work/cpack.log")"
installer="$work/package/mandel16-0.1.0-win64.exe"
[ -f "$installer" ] || fail "no installer: $(ls "$work/package")"

# Runs a Windows program in the test's prefix and waits for every process it
# starts (the uninstaller goes on in a copy of itself).
in_prefix() {
  bash "$wine_run" "$prefix" "$@" </dev/null >>"$work/wine.log" 2>&1
  local status=$?
  WINEPREFIX="$prefix" wineserver --wait
  return $status
}

in_prefix "$installer" /S '/D=C:\mandel16' || fail "the installer failed: $(tail -n 5 "$work/wine.log")"
installed="$prefix/drive_c/mandel16"
for file in bin/mandel16.exe bin/mandel16-replay.exe COPYING.txt Uninstall.exe; do
  [ -f "$installed/$file" ] || fail "$file is not installed: $(cd "$installed" 2>/dev/null && find . -type f)"
done
cmp -s "$installed/COPYING.txt" "$(dirname "$0")/../../COPYING" || fail "COPYING.txt is not the licence"
shortcut="$(find "$prefix/drive_c" -path '*Start Menu*' -name 'mandel16.lnk' | head -n 1)"
[ -n "$shortcut" ] || fail "no Start-menu entry"

in_prefix 'C:\mandel16\bin\mandel16-replay.exe' --keys $'-2\n1\n-1.5\n1.5\n40\n40\n30\nn\nl\n' --text 'C:\picture.txt' ||
  fail "the installed replay tool failed: $(tail -n 5 "$work/wine.log")"
grep -q 'NEW GRAPHIC' "$prefix/drive_c/picture.txt" || fail "the installed replay tool drew no picture"

in_prefix 'C:\mandel16\Uninstall.exe' /S || fail "the uninstaller failed: $(tail -n 5 "$work/wine.log")"
left="$(find "$installed" -type f 2>/dev/null)"
[ -z "$left" ] || fail "the uninstaller left $left"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry"
echo "Windows installer: installed, ran and uninstalled"
