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
#   close_stepless, term_stepless
#            closing the window, or SIGTERM, during a scan whose cells take no
#            step (N max 0) and paint nothing ends the program within a frame
#   blanks   the keys without a character type blanks at a prompt, and the
#            keys that reach no program type nothing, as in the replay
#
# Exits 77 (skipped) when no X server can be started here.
set -uo pipefail

scenario="$1"
mandel16="$2"
replay="$3"
capture_to_indices="$4"
request_close="$5"
test_name="$scenario"
source "$(dirname "$0")/x_session.sh"

require_tools Xvfb xdotool xwd

# A dialog whose scan outlasts the test: the iteration limit is far too high
# for the cells inside the set.
long_scan=(-2 1 -1.5 1.5 412 412 1000000000 N L)
# A scan that never ends and whose cells neither step, and so poll no key,
# nor are painted: N max 0 over 1E30 cells down.
stepless_scan=(-2 1 0 1.5 1 1E30 0 N L)
# Long enough for a frame and the program's end on a busy machine, far less
# than a scan that is not paced would take to notice.
within_a_frame=2

# A screen of 1280 x 1024 fits the window at twice the screen's size.
start_x_server 1280x1024
start_plotter

case "$scenario" in
  picture)
    answers=(-0.75 -0.25 0 0.5 64 64 50 Y L)
    "$replay" --keys "$(key_script "${answers[@]}")" --indices "$work/expected.pgm" >/dev/null ||
      fail "the replay tool failed"
    type_answers "${answers[@]}"
    check_screen "the picture"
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
  close_stepless | term_stepless)
    type_answers "${stepless_scan[@]}"
    sleep 1
    plotter_ended && fail "the program ended before it was asked to"
    if [ "$scenario" = close_stepless ]; then
      "$request_close" "$window" || fail "the close request could not be sent"
    else
      kill -TERM "$plotter_pid" || fail "SIGTERM could not be sent"
    fi
    expect_end "" "$within_a_frame"
    ;;
  blanks)
    # Every key between the two digits types a blank (code 0) but the last four,
    # which type nothing. Num Lock is off: the keypad's 5 is its centre key;
    # Ctrl+Pause is Break.
    blank_keys=(F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Insert Delete Home End Prior Next Up Down Right
                KP_Begin ctrl+Pause)
    silent_keys=(Print Pause Scroll_Lock Menu)
    "$replay" --keys '1{F1}{F2}{F3}{F4}{F5}{F6}{F7}{F8}{F9}{F10}{F11}{F12}{Ins}{Del}{Home}{End}{PgUp}{PgDn}{Up}{Down}{Right}{KP5}{Ctrl+Break}2' \
      --indices "$work/expected.pgm" >/dev/null || fail "the replay tool failed"
    timeout 10 xdotool type -- 1 || fail "xdotool could not type 1"
    timeout 10 xdotool key --delay 10 "${blank_keys[@]}" "${silent_keys[@]}" || fail "xdotool could not press the keys"
    timeout 10 xdotool type -- 2 || fail "xdotool could not type 2"
    check_screen "the blanks"
    "$request_close" "$window" || fail "the close request could not be sent"
    expect_end ""
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "window $scenario: passed"
