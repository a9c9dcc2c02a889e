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

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL (full screen): $*"
  exit 1
}

for tool in Xvfb openbox xdotool xwd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work="$(mktemp -d)"
xvfb_pid=""
window_manager_pid=""
plotter_pid=""

stop_process() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  return 0
}
clean_up() {
  stop_process "$plotter_pid"
  stop_process "$window_manager_pid"
  stop_process "$xvfb_pid"
  rm -rf "$work"
}
trap clean_up EXIT

# Polls `condition` (a command) every 0.1 s for up to `seconds`.
wait_until() {
  local seconds="$1"
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# A desktop of 1600 x 1200: the window opens at twice the screen's size,
# 1280 x 960, and the full screen enlarges it twice too, with bars of 160
# pixels left and right and 120 above and below.
desktop_width=1600
desktop_height=1200

start_x_server() {
  Xvfb -displayfd 3 -screen 0 "${desktop_width}x${desktop_height}x24" -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_ready() { [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
  wait_until 10 display_ready
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -s "$work/display" ]; then
    skip "no X server could be started: $(tail -n 3 "$work/xvfb.log")"
  fi
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}

# The window manager is ready once it has told the desktop's number of
# workspaces. Its home is the test's own, so that it leaves nothing behind.
start_window_manager() {
  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager_pid=$!
  manager_ready() { xdotool get_num_desktops >/dev/null 2>&1 || ! kill -0 "$window_manager_pid" 2>/dev/null; }
  wait_until 10 manager_ready
  kill -0 "$window_manager_pid" 2>/dev/null || skip "openbox could not be started: $(tail -n 3 "$work/openbox.log")"
}

plotter_window() { timeout 5 xdotool search --onlyvisible --name '^mandel16$' 2>/dev/null | head -n 1; }

start_plotter() {
  SDL_VIDEODRIVER=x11 "$mandel16" >"$work/stdout" 2>"$work/stderr" &
  plotter_pid=$!
  window_shown() { window="$(plotter_window)"; [ -n "$window" ]; }
  wait_until 10 window_shown || fail "no window appeared: $(cat "$work/stderr")"
  timeout 5 xdotool windowfocus --sync "$window" || fail "the window took no keyboard focus"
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

capture_window() {
  xwd -id "$window" -silent >"$work/window.xwd" 2>/dev/null &&
    "$capture_to_indices" "$work/window.xwd" "$work/window.pgm" 2>"$work/capture.log"
}
window_shows_expected() { capture_window && cmp -s "$work/window.pgm" "$work/expected.pgm"; }

# The screen settles after a switch or a key as soon as the window has drawn it.
check_screen() {
  local when="$1"
  if ! wait_until 20 window_shows_expected; then
    [ -s "$work/window.pgm" ] || fail "$when: the window could not be read: $(cat "$work/capture.log")"
    fail "$when: the window shows $(cmp -l "$work/window.pgm" "$work/expected.pgm" | wc -l) pixels unlike the replay's"
  fi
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

start_x_server
start_window_manager
start_plotter

windowed="$(window_geometry)"
case "$windowed" in
  1280x960+*) ;;
  *) fail "the window opened at $windowed, not at twice the screen's size" ;;
esac

if command -v xprop >/dev/null; then
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "the window has no 64 x 64 icon"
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
program_ended() { ! kill -0 "$plotter_pid" 2>/dev/null; }
wait_until 10 program_ended || fail "the answer N did not end the program"
wait "$plotter_pid"
status=$?
plotter_pid=""
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "the program wrote '$(cat "$work/stdout")'"
echo "window full screen: passed"
