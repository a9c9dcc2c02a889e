#!/usr/bin/env bash
# Builds the Debian package from a build directory, unpacks it into a temporary
# root and checks what a user gets: the programs and their run-time
# dependencies, the manual pages, the desktop entry and its icons, the
# copyright file. When the replay tool is packaged, the installed copy must
# draw the example picture exactly as the build tree's copy does.
#
# Usage: package_test.sh BUILD_DIR [BUILD_TREE_REPLAY]
#        BUILD_TREE_REPLAY is the build tree's mandel16-replay, when it is built.
set -euo pipefail

build_dir="$(realpath "$1")"
build_replay="${2:-}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- the package ---
if ! (cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB did not build the package" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one .deb in the output, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mandel16 ] || fail "package name is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Version)" ] || fail "no version"
# The summary line, taken whole: a pipe cut short by grep -q would fail the
# check now and then under pipefail.
description="$(field Description)"
grep -qi mandelbrot <<<"${description%%$'\n'*}" || fail "the description does not say what the program is"

# The dependencies come from the programs' shared libraries (the C++ runtime
# is linked in).
depends="$(field Depends)"
echo "depends: $depends"
for library in libc6 'libsdl2-2\.0-0'; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library"
done

# --- the files ---
root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
expect_file() { [ -f "$usr/$1" ] || fail "missing /usr/$1"; }

expect_file bin/mandel16
[ -x "$usr/bin/mandel16" ] || fail "/usr/bin/mandel16 is not executable"
if readelf -d "$usr/bin/mandel16" | grep -Eq 'R(UN)?PATH'; then
  fail "/usr/bin/mandel16 still searches the build tree for libraries"
fi

desktop="$usr/share/applications/mandel16.desktop"
expect_file share/applications/mandel16.desktop
for line in 'Type=Application' 'Exec=mandel16' 'Icon=mandel16' 'Terminal=false' \
            'Categories=Science;Math;'; do
  grep -qx "$line" "$desktop" || fail "the desktop entry lacks the line $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
fi

# Each icon is a PNG of its directory's size.
for size in 32 48 64 128; do
  icon="share/icons/hicolor/${size}x${size}/apps/mandel16.png"
  expect_file "$icon"
  [ -f "$usr/$icon" ] || continue
  header="$(od -An -tx1 -N8 "$usr/$icon" | tr -d ' \n')"
  [ "$header" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$usr/$icon")
  if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then fail "$icon is ${width}x${height}"; fi
done

expect_file share/doc/mandel16/copyright
grep -q 'GPL-2.0-or-later' "$usr/share/doc/mandel16/copyright" || fail "the copyright file names no licence"

# Every program has a manual page that man reads without complaint.
programs=(mandel16)
if [ -n "$build_replay" ]; then
  programs+=(mandel16-replay)
elif [ -e "$usr/bin/mandel16-replay" ]; then
  fail "mandel16-replay is packaged, but the test was not given the build tree's copy"
fi
# The replay tool writes its pictures with libpng, linked in where the build
# found its static library, else loaded, and then a dependency.
if [ -n "$build_replay" ] && readelf -d "$usr/bin/mandel16-replay" | grep -q 'NEEDED.*libpng'; then
  grep -Eq "(^|, )libpng16-16( |,|$)" <<<"$depends" || fail "Depends lacks libpng16-16"
fi
for program in "${programs[@]}"; do
  expect_file "bin/$program"
  page="$usr/share/man/man1/$program.1.gz"
  expect_file "share/man/man1/$program.1.gz"
  [ -f "$page" ] || continue
  if ! MANWIDTH=80 man --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.warnings" ||
     [ -s "$work/$program.warnings" ]; then
    fail "man -l $program.1.gz: $(cat "$work/$program.warnings")"
  fi
  grep -q "^NAME" "$work/$program.txt" || fail "the manual page of $program has no NAME section"
done

# --- the installed replay tool draws what the build tree's draws ---
if [ -n "$build_replay" ] && [ -x "$usr/bin/mandel16-replay" ]; then
  keys='-2{Enter}1{Enter}-1.5{Enter}1.5{Enter}100{Enter}100{Enter}50{Enter}n{Enter}l{Enter}'
  "$build_replay" --keys "$keys" --indices "$work/build_tree.pgm"
  "$usr/bin/mandel16-replay" --keys "$keys" --indices "$work/installed.pgm"
  if cmp -s "$work/build_tree.pgm" "$work/installed.pgm"; then
    echo "the installed mandel16-replay draws the example picture as the build tree's does"
  else
    fail "the installed mandel16-replay draws another picture than the build tree's"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package is complete"
