#!/usr/bin/env bash
# End-to-end tests of the plotter in a real window: a private X server, the
# real program, its dialog typed with xdotool, the window's pixels read back.
#
#   window_test.sh SCENARIO MANDEL16 REPLAY CAPTURE_TO_INDICES REQUEST_CLOSE
#
# SCENARIO is one of:
#   picture  the picture of a small dialog is, pixel for pixel, the replay's
#            screen for the same keys; the answer N then ends the program
#   esc      Esc during a long scan ends the program, without a report
#   failure  zero cells across ends the program with its failure report
#   close    closing the window during a long scan ends the program
#
# Exits 77 (skipped) when no X server can be started here.
set -uo pipefail

scenario="$1"
mandel16="$2"
replay="$3"
capture_to_indices="$4"
request_close="$5"
xvfb_pid=""
plotter_pid=""

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL ($scenario): $*"
  if [ -n "$plotter_pid" ]; then
    echo "The plotter is $(kill -0 "$plotter_pid" 2>/dev/null && echo running || echo gone);" \
      "its output: '$(cat "$work/stdout" 2>/dev/null)' $(cat "$work/stderr" 2>/dev/null)"
  fi
  exit 1
}

for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work="$(mktemp -d)"

stop_process() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  return 0
}
clean_up() {
  stop_process "$plotter_pid"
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

# The server picks a free display number and writes it on file descriptor 3
# once it takes connections. A screen of 1280 x 1024 fits the window at twice
# the screen's size. Without -noreset the server would start afresh whenever
# its last client leaves, and a short-lived xdotool could leave just as the
# plotter connects.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_ready() { [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
  wait_until 10 display_ready
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -s "$work/display" ]; then
    skip "no X server could be started: $(tail -n 3 "$work/xvfb.log")"
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}

plotter_window() { timeout 5 xdotool search --onlyvisible --name '^mandel16$' 2>/dev/null | head -n 1; }

start_plotter() {
  SDL_VIDEODRIVER=x11 "$mandel16" >"$work/stdout" 2>"$work/stderr" &
  plotter_pid=$!
  window_shown() { window="$(plotter_window)"; [ -n "$window" ]; }
  if ! wait_until 20 window_shown; then
    plotter_ended && fail "the program ended without a window: '$(cat "$work/stdout")' $(cat "$work/stderr")"
    fail "no window appeared on $DISPLAY: $(cat "$work/stderr")"
  fi
  timeout 5 xdotool windowfocus --sync "$window" || fail "the window took no keyboard focus"
}

# Types each answer into the window, each followed by Enter.
type_answers() {
  local answer
  for answer in "$@"; do
    timeout 10 xdotool type --delay 10 -- "$answer" || fail "xdotool could not type $answer"
    timeout 5 xdotool key Return || fail "xdotool could not press Enter"
  done
}

# The same answers in the replay tool's key notation.
key_script() {
  local answer script=""
  for answer in "$@"; do script+="${answer//\{/\{\{}{Enter}"; done
  printf '%s' "$script"
}

# The window's pixels as palette indices, in $work/window.pgm.
capture_window() {
  xwd -id "$window" -silent >"$work/window.xwd" 2>/dev/null &&
    "$capture_to_indices" "$work/window.xwd" "$work/window.pgm" 2>"$work/capture.log"
}

window_shows_expected() { capture_window && cmp -s "$work/window.pgm" "$work/expected.pgm"; }

plotter_ended() { ! kill -0 "$plotter_pid" 2>/dev/null; }

# Waits for the program to end and checks that it ended well: exit status 0,
# the window gone, `expected_stdout` on its standard output.
expect_end() {
  local expected_stdout="$1"
  wait_until 10 plotter_ended || fail "the program did not end"
  wait "$plotter_pid"
  local status=$?
  plotter_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr")"
  [ -z "$(plotter_window)" ] || fail "the window is still there"
  printf '%s' "$expected_stdout" >"$work/expected_stdout"
  cmp -s "$work/stdout" "$work/expected_stdout" ||
    fail "standard output was '$(cat "$work/stdout")', not '$expected_stdout'"
}

# A dialog whose scan outlasts the test: the iteration limit is far too high
# for the cells inside the set.
long_scan=(-2 1 -1.5 1.5 412 412 1000000000 N L)

start_x_server
start_plotter

case "$scenario" in
  picture)
    answers=(-0.75 -0.25 0 0.5 64 64 50 Y L)
    "$replay" --keys "$(key_script "${answers[@]}")" --indices "$work/expected.pgm" >/dev/null ||
      fail "the replay tool failed"
    type_answers "${answers[@]}"
    if ! wait_until 20 window_shows_expected; then
      [ -s "$work/window.pgm" ] || fail "the window could not be read: $(cat "$work/capture.log")"
      fail "the window shows $(cmp -l "$work/window.pgm" "$work/expected.pgm" | wc -l) pixels unlike the replay's"
    fi
    type_answers N
    expect_end ""
    ;;
  esc)
    type_answers "${long_scan[@]}"
    sleep 1
    plotter_ended && fail "the program ended before Esc"
    timeout 5 xdotool key Escape || fail "xdotool could not press Esc"
    expect_end ""
    ;;
  failure)
    answers=(-2 1 -1.5 1.5 0 64 50 N L)
    report="$("$replay" --keys "$(key_script "${answers[@]}")")" || fail "the replay tool failed"
    [ "$report" = $'\nError 11 at pgm-ctr: 428' ] || fail "the replay tool reported '$report'"
    type_answers "${answers[@]}"
    expect_end "$report"
    ;;
  close)
    type_answers "${long_scan[@]}"
    sleep 1
    plotter_ended && fail "the program ended before the window was closed"
    "$request_close" "$window" || fail "the close request could not be sent"
    expect_end ""
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "window $scenario: passed"
