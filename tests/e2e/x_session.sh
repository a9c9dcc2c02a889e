# Sourced by the end-to-end tests: a private X server, the real plotter in it,
# its dialog typed with xdotool, its window's pixels read back as palette
# indices, and the clean-up of every process a test starts, by its process
# id, also when the test fails.
#
# The sourcing script sets test_name (for its failure reports) before it
# sources this, and mandel16 (the plotter) and capture_to_indices (the window
# decoder) before it starts the plotter.

work="$(mktemp -d)"
started_pids=()
plotter_pid=""
window=""

# Ends the test as failed, saying how the plotter stands once it has started.
fail() {
  echo "FAIL ($test_name): $*"
  if [ -n "$plotter_pid" ]; then
    echo "The plotter is $(plotter_ended && echo gone || echo running);" \
      "its output: '$(cat "$work/stdout" 2>/dev/null)' $(cat "$work/stderr" 2>/dev/null)"
  fi
  exit 1
}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# SIGTERM, and SIGKILL for a process that has not ended 5 s later (a plotter
# that no longer takes its events), so that a failing test still ends.
stop_process() {
  local pid="$1"
  kill "$pid" 2>/dev/null || return 0
  local tries
  for ((tries = 50; tries > 0; tries--)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# The processes stop in the reverse order of their start: the plotter before
# the window manager, the X server last.
clean_up() {
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do stop_process "${started_pids[i]}"; done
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

# Starts a server with a screen of WIDTHxHEIGHT. It picks a free display number
# and writes it on file descriptor 3 once it takes connections. Without
# -noreset it would start afresh whenever its last client leaves, and a
# short-lived xdotool could leave just as the plotter connects.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  local xvfb_pid=$!
  started_pids+=("$xvfb_pid")
  display_ready() { [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
  wait_until 10 display_ready
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -s "$work/display" ]; then
    skip "no X server could be started: $(tail -n 3 "$work/xvfb.log")"
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}

plotter_window() { timeout 5 xdotool search --onlyvisible --name '^mandel16$' 2>/dev/null | head -n 1; }

plotter_ended() { ! kill -0 "$plotter_pid" 2>/dev/null; }

# Starts the plotter and waits for its window to show and take the keyboard.
start_plotter() {
  SDL_VIDEODRIVER=x11 "$mandel16" >"$work/stdout" 2>"$work/stderr" &
  plotter_pid=$!
  started_pids+=("$plotter_pid")
  window_shown() { window="$(plotter_window)"; [ -n "$window" ]; }
  if ! wait_until 20 window_shown; then
    plotter_ended && fail "the program ended without a window: '$(cat "$work/stdout")' $(cat "$work/stderr")"
    fail "no window appeared on $DISPLAY: $(cat "$work/stderr")"
  fi
  timeout 5 xdotool windowfocus --sync "$window" || fail "the window took no keyboard focus"
}

# The window's pixels as palette indices, in $work/window.pgm.
capture_window() {
  xwd -id "$window" -silent >"$work/window.xwd" 2>/dev/null &&
    "$capture_to_indices" "$work/window.xwd" "$work/window.pgm" 2>"$work/capture.log"
}

window_shows_expected() { capture_window && cmp -s "$work/window.pgm" "$work/expected.pgm"; }

# Waits until the window shows $work/expected.pgm, pixel for pixel.
check_screen() {
  local when="$1"
  if ! wait_until 20 window_shows_expected; then
    [ -s "$work/window.pgm" ] || fail "$when: the window could not be read: $(cat "$work/capture.log")"
    fail "$when: the window shows $(cmp -l "$work/window.pgm" "$work/expected.pgm" | wc -l) pixels unlike the replay's"
  fi
}

# Waits for the program to end, for up to `seconds` (default 10), and checks
# that it ended well: exit status 0, the window gone, `expected_stdout` on its
# standard output.
expect_end() {
  local expected_stdout="$1" seconds="${2:-10}"
  wait_until "$seconds" plotter_ended || fail "the program did not end within $seconds seconds"
  wait "$plotter_pid"
  local status=$?
  plotter_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr")"
  [ -z "$(plotter_window)" ] || fail "the window is still there"
  printf '%s' "$expected_stdout" >"$work/expected_stdout"
  cmp -s "$work/stdout" "$work/expected_stdout" ||
    fail "standard output was '$(cat "$work/stdout")', not '$expected_stdout'"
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
