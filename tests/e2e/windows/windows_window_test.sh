#!/usr/bin/env bash
# The Windows plotter in its real window, under Wine on a private X server:
# two dialogs typed with xdotool, each picture the replay tool's screen for
# the same keys, pixel for pixel, in the window's client area; Alt+Enter to a
# full screen and back, the keys typed in between reaching the dialog and
# Alt+Enter not; Alt+F4 during a long scan ends the program with status 0;
# a failure report on the standard output it was given.
#
#   windows_window_test.sh WINE_RUN PREFIX MANDEL16.EXE REPLAY CAPTURE_TO_INDICES.EXE
#
# WINE_RUN is scripts/wine-run.sh, PREFIX the build's Wine prefix: the test
# runs in a copy of its own, whose Wine server and desktop are on the test's
# X server and end with it.
# Exits 77 (skipped) when no X server can be started here.
set -uo pipefail

wine_run="$1"
build_prefix="$2"
mandel16_exe="$3"
replay="$4"
capture_exe="$5"
test_name="Windows window"
source "$(dirname "$0")/../x_session.sh"

require_tools Xvfb xdotool xwd

prefix="$work/wine-prefix"
bash "$wine_run" "$build_prefix" cmd /c exit </dev/null >/dev/null 2>&1  # the build's prefix, made if need be
cp -a "$build_prefix" "$prefix" || fail "the Wine prefix could not be copied"
trap 'WINEPREFIX="$prefix" wineserver --kill 2>/dev/null; clean_up' EXIT

# The Windows programs as x_session.sh starts them: through the emulator.
for program in mandel16 capture_to_indices; do
  exe="$mandel16_exe"
  [ "$program" = capture_to_indices ] && exe="$capture_exe"
  printf '#!/bin/sh\nexec bash "%s" "%s" "%s" "$@"\n' "$wine_run" "$prefix" "$exe" >"$work/$program"
  chmod +x "$work/$program"
done
mandel16="$work/mandel16"
capture_to_indices="$work/capture_to_indices"

# What the replay tool shows for a key script, in $work/expected.pgm.
expect_screen_of() {
  "$replay" --keys "$1" --indices "$work/expected.pgm" >/dev/null || fail "the replay tool failed"
}

window_geometry() {
  local WIDTH HEIGHT X Y SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  printf '%sx%s+%s+%s' "$WIDTH" "$HEIGHT" "$X" "$Y"
}
geometry_is() { [ "$(window_geometry)" = "$1" ]; }

# A desktop of 1600 x 1200: the window's client area opens at twice the
# screen's size, and the full screen is the whole desktop, the picture
# enlarged twice with bars around.
start_x_server 1600x1200
start_plotter

first=(-0.75 -0.25 0 0.5 64 64 50 Y L)
second=(Y -2 1 -1.5 1.5 100 100 30 N P)
# The replay's keys of each picture wait for the picture's end, as the user's do.
typed="$(key_script "${first[@]}")"
expect_screen_of "$typed"
type_answers "${first[@]}"
check_screen "the first picture"
typed+="{Wait}$(key_script "${second[@]}")"
expect_screen_of "$typed"
type_answers "${second[@]}"
check_screen "the second picture"

windowed="$(window_geometry)"
[ "${windowed%%+*}" = 1280x960 ] || fail "the client area is $windowed, not twice the screen"
timeout 5 xdotool type -- Y || fail "xdotool could not type Y"
timeout 5 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
wait_until 10 geometry_is 1600x1200+0+0 || fail "Alt+Enter left the window at $(window_geometry)"
timeout 5 xdotool key Return || fail "xdotool could not press Enter"
expect_screen_of "$typed{Wait}Y{Enter}-1"
timeout 5 xdotool type -- -1 || fail "xdotool could not type -1"
check_screen "the full screen"
timeout 5 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
wait_until 10 geometry_is "$windowed" || fail "the second Alt+Enter left the window at $(window_geometry)"
check_screen "the window again"

# The rest of a dialog whose scan outlasts the test, then Alt+F4.
timeout 5 xdotool key Return || fail "xdotool could not press Enter"
type_answers 1 -1.5 1.5 412 412 1000000000 N L
sleep 1
plotter_ended && fail "the program ended before Alt+F4"
timeout 5 xdotool key alt+F4 || fail "xdotool could not press Alt+F4"
expect_end ""

# A failure report goes to the standard output the program was given.
start_plotter
answers=(-2 1 -1.5 1.5 0 64 50 N L)
report="$("$replay" --keys "$(key_script "${answers[@]}")")" || fail "the replay tool failed"
[ "$report" = $'\nError 11 at pgm-ctr: 428' ] || fail "the replay tool reported '$report'"
type_answers "${answers[@]}"
expect_end "$report"
echo "Windows window: passed"
