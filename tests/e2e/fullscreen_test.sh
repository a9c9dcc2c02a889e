#!/usr/bin/env bash
# Alt+Enter in the real window: a private X server with a window manager (full
# screen needs one that obeys the request), the real program typed with
# xdotool, the window's geometry and pixels read back.
#
#   fullscreen_test.sh MANDEL16 REPLAY CAPTURE_TO_INDICES
#
# Checks that Alt+Enter switches the window to the full screen and back, that
# the screen it shows stays the replay's screen for the same keys, pixel for
# pixel, in both states, and that the key never reaches the dialog: "1",
# Alt+Enter twice, "2" and Enter type the answer 12. Exits 77 (skipped) when
# no X server or window manager can be started here.
set -uo pipefail

mandel16="$1"
replay="$2"
capture_to_indices="$3"

test_name="full screen"
source "$(dirname "$0")/x_session.sh"

require_tools Xvfb openbox xdotool xwd

window_manager_pid=""

# A desktop of 1600 x 1200: the window opens at twice the screen's size,
# 1280 x 960, and the full screen enlarges it twice too, with bars of 160
# pixels left and right and 120 above and below.
desktop_width=1600
desktop_height=1200

# The window manager is ready once it has told the desktop's number of
# workspaces. Its home is the test's own, so that it leaves nothing behind.
start_window_manager() {
  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager_pid=$!
  started_pids+=("$window_manager_pid")
  manager_ready() { xdotool get_num_desktops >/dev/null 2>&1 || ! kill -0 "$window_manager_pid" 2>/dev/null; }
  wait_until 10 manager_ready
  kill -0 "$window_manager_pid" 2>/dev/null || skip "openbox could not be started: $(tail -n 3 "$work/openbox.log")"
}

# The window's size and place on the desktop, as "WIDTHxHEIGHT+X+Y".
window_geometry() {
  local WIDTH HEIGHT X Y
  eval "$(xdotool getwindowgeometry --shell "$window")"
  printf '%sx%s+%s+%s' "$WIDTH" "$HEIGHT" "$X" "$Y"
}
geometry_is() { [ "$(window_geometry)" = "$1" ]; }

press() { timeout 5 xdotool key "$@" || fail "xdotool could not press $*"; }
type_text() { timeout 10 xdotool type --delay 10 -- "$1" || fail "xdotool could not type $1"; }

# What the replay tool shows for the keys typed so far, in $work/expected.pgm.
expect_screen_of() {
  "$replay" --keys "$1" --indices "$work/expected.pgm" >/dev/null || fail "the replay tool failed"
}

full_screen="${desktop_width}x${desktop_height}+0+0"

switch_to_full_screen() {
  press alt+Return
  wait_until 10 geometry_is "$full_screen" ||
    fail "$1: Alt+Enter left the window at $(window_geometry), not the full screen $full_screen"
}

switch_back() {
  press alt+Return
  wait_until 10 geometry_is "$windowed" ||
    fail "$1: Alt+Enter left the window at $(window_geometry), not back at $windowed"
}

start_x_server "${desktop_width}x${desktop_height}"
start_window_manager
start_plotter

windowed="$(window_geometry)"
case "$windowed" in
  1280x960+*) ;;
  *) fail "the window opened at $windowed, not at twice the screen's size" ;;
esac

# The icon is a property that the window manager may see a moment after the
# window itself, more so in a slow (sanitized) build.
if command -v xprop >/dev/null; then
  window_has_icon() { xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (64 x 64)'; }
  wait_until 10 window_has_icon || fail "the window has no 64 x 64 icon"
fi

# In the dialog: the keys around the two switches make one answer.
type_text 1
expect_screen_of "1"
check_screen "before Alt+Enter"
switch_to_full_screen "in the dialog"
check_screen "in full screen"
switch_back "in the dialog"
check_screen "back in the window"
type_text 2
press Return
expect_screen_of "12{Enter}"
check_screen "after typing 2 and Enter"

# A whole picture, with a switch while it is drawn and one after.
type_text 1
press Return
for answer in -1.5 1.5 100 100 50 n l; do
  type_text "$answer"
  press Return
done
switch_to_full_screen "during the picture"
expect_screen_of "12{Enter}1{Enter}-1.5{Enter}1.5{Enter}100{Enter}100{Enter}50{Enter}n{Enter}l{Enter}"
check_screen "the picture in full screen"
switch_back "after the picture"
check_screen "the picture back in the window"
switch_to_full_screen "at the new-picture question"
check_screen "the picture in full screen again"

# The program ends from the full screen as from the window.
type_text n
press Return
expect_end ""
echo "window full screen: passed"
