#!/usr/bin/env bash
# The plotter's failure report whatever its standard output is: on a terminal
# or a file it is written; on a pipe without a reader or a full device it is
# lost, which is said on standard error. The exit status is 0 every time.
# Without a display the program ends at once with Error 5 at pgm-ctr: 127.
#   plotter_output_test.sh MANDEL16
set -uo pipefail
mandel16="$1"
source "$(dirname "$0")/../support/shell_checks.sh"

without_display() { env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$mandel16"; }

without_display >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" -eq 0 ] || fail "into a file: exit status $status"
[ "$(cat "$work/stdout")" = $'\nError 5 at pgm-ctr: 127' ] || fail "into a file: '$(cat "$work/stdout")'"
[ -s "$work/stderr" ] && fail "into a file: said $(cat "$work/stderr")"

# A pipe whose reader has gone before the report is written.
mkfifo "$work/go"
{ read -r _ <"$work/go"; without_display 2>"$work/stderr"; echo $? >"$work/status"; } |
  { exec 0<&-; echo go >"$work/go"; }
[ "$(cat "$work/status")" -eq 0 ] || fail "into a closed pipe: exit status $(cat "$work/status")"
grep -q '^mandel16: the failure report could not be written: Broken pipe$' "$work/stderr" ||
  fail "into a closed pipe: '$(cat "$work/stderr")'"

without_display >/dev/full 2>"$work/stderr"
status=$?
[ "$status" -eq 0 ] || fail "into /dev/full: exit status $status"
grep -q '^mandel16: the failure report could not be written: No space left on device$' "$work/stderr" ||
  fail "into /dev/full: '$(cat "$work/stderr")'"

finish "plotter output"
