#!/usr/bin/env bash
# How the replay tool's runs end and what they leave, from outside: replaced
# files keep their permissions, links and FIFOs are written through only when
# asked, write errors give the system's reason, standard output may have no
# reader, a run that goes on without end is stopped, and an interrupted run
# leaves no staged file behind.
set -uo pipefail
replay="$1"
source "$(dirname "$0")/../support/shell_checks.sh"

# No file but the expected ones: no staged file left in $work.
expect_no_staged_files() {
  local leftovers
  leftovers="$(find "$work" -name '.*.??????' 2>/dev/null)"
  [ -z "$leftovers" ] || fail "$1: staged files left: $leftovers"
}

picture_keys=$'-2\n1\n-1.5\n1.5\n64\n64\n50\nn\nl\n'
# N max beyond every count the iteration reaches: the first cell inside the
# set never ends.
endless_keys=$'-2\n1\n-1.5\n1.5\n64\n64\n1E9\nn\nl\n'
report_keys=$'-2\n1\n-1\n1\n0\n4\n20\nn\nl\n'

"$replay" --keys "$picture_keys" --text "$work/expected.txt" || fail "the picture: exit status $?"

# --- replacing existing files ---

# A read-only file and one shared by a hard link: each replaced by a new file
# with the old permissions; the other name keeps the old file.
for mode in 400 640 755; do
  printf 'old' >"$work/kept.txt"
  chmod "$mode" "$work/kept.txt"
  ln -f "$work/kept.txt" "$work/other-name.txt"
  "$replay" --keys "$picture_keys" --text "$work/kept.txt" || fail "mode $mode: exit status $?"
  [ "$(stat -c %a "$work/kept.txt")" = "$mode" ] || fail "mode $mode: became $(stat -c %a "$work/kept.txt")"
  cmp -s "$work/kept.txt" "$work/expected.txt" || fail "mode $mode: not the picture's text"
  [ "$(cat "$work/other-name.txt")" = old ] || fail "mode $mode: the hard link's file was written"
  rm -f "$work/kept.txt" "$work/other-name.txt"
done

# Names as long as a directory takes them.
longest="$(getconf NAME_MAX "$work")"
for length in $((longest - 8)) $((longest - 1)) "$longest"; do
  name="$work/$(printf 'n%.0s' $(seq "$length"))"
  "$replay" --keys "$picture_keys" --text "$name" || fail "a name of $length bytes: exit status $?"
  cmp -s "$name" "$work/expected.txt" || fail "a name of $length bytes: not the picture's text"
  rm -f "$name"
done
expect_no_staged_files "long names"

# --- writing through links and FIFOs ---

printf 'old' >"$work/named.txt"
ln -s named.txt "$work/link.txt"
"$replay" --keys "$picture_keys" --text "$work/link.txt" --write-through || fail "through a link: exit status $?"
[ -L "$work/link.txt" ] || fail "through a link: the link was replaced"
cmp -s "$work/named.txt" "$work/expected.txt" || fail "through a link: the file it names is not the picture's text"

mkfifo "$work/fifo"
cat "$work/fifo" >"$work/from-fifo.txt" &
reader=$!
"$replay" --keys "$picture_keys" --text "$work/fifo" --write-through || fail "into a FIFO: exit status $?"
wait "$reader"
[ -p "$work/fifo" ] || fail "into a FIFO: the FIFO was replaced"
cmp -s "$work/from-fifo.txt" "$work/expected.txt" || fail "into a FIFO: the reader did not get the picture's text"

# --- write errors ---

# A full device: the system's reason, exit status 1.
for option in --png --text --indices; do
  "$replay" --keys "$picture_keys" "$option" /dev/full --write-through 2>"$work/stderr"
  status=$?
  [ "$status" -eq 1 ] || fail "$option /dev/full: exit status $status, not 1"
  grep -q 'No space left on device$' "$work/stderr" || fail "$option /dev/full: $(cat "$work/stderr")"
done

# A full file system, where one can be made: nothing left behind either.
small="$work/small"
mkdir "$small"
full_file_system() {
  mount -t tmpfs -o size=64k tmpfs "$small" || exit 77
  "$replay" --keys "$picture_keys" --indices "$small/a.pgm" --text "$small/a.txt" 2>"$work/stderr"
  echo "status $?"
  ls -A "$small"
}
export -f full_file_system
export replay picture_keys small work
if result="$(unshare -rm bash -c full_file_system 2>"$work/unshare" ||
             unshare -m bash -c full_file_system 2>>"$work/unshare")"; then
  [ "$result" = "status 1" ] || fail "a full file system: '$result' (status, then what it holds)"
  grep -q 'No space left on device$' "$work/stderr" || fail "a full file system: $(cat "$work/stderr")"
else
  echo "SKIPPED: a full file system: no small file system could be made here: $(tail -n 1 "$work/unshare")"
fi

# --- standard output ---

# Runs the tool with its standard output on a pipe whose reader has gone.
replay_into_closed_pipe() {
  rm -f "$work/go"
  mkfifo "$work/go"
  { read -r _ <"$work/go"; "$replay" "$@" 2>"$work/stderr"; echo $? >"$work/status"; } |
    { exec 0<&-; echo go >"$work/go"; }
}
replay_into_closed_pipe --keys "$report_keys"
[ "$(cat "$work/status")" -eq 1 ] || fail "a report into a closed pipe: exit status $(cat "$work/status"), not 1"
grep -q '^mandel16-replay: the failure report could not be written: Broken pipe$' "$work/stderr" ||
  fail "a report into a closed pipe: $(cat "$work/stderr")"
# Nothing to write: no failure.
replay_into_closed_pipe --keys "$picture_keys"
[ "$(cat "$work/status")" -eq 0 ] || fail "no report into a closed pipe: exit status $(cat "$work/status")"
"$replay" --keys "$report_keys" >/dev/full 2>"$work/stderr"
status=$?
[ "$status" -eq 1 ] || fail "a report into /dev/full: exit status $status, not 1"
grep -q 'could not be written: No space left on device$' "$work/stderr" || fail "a report into /dev/full: $(cat "$work/stderr")"

# --- runs without end ---

# Stopped with the screen as it stood: exit status 3, one line saying why.
for limit in "--time-limit 0.5" ""; do
  what="${limit:-the still screen}"
  # shellcheck disable=SC2086
  "$replay" --keys "$endless_keys" --text "$work/endless.txt" $limit >"$work/stdout" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 3 ] || fail "$what: exit status $status, not 3"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$what: not one line on standard error: $(cat "$work/stderr")"
  if [ -n "$limit" ]; then
    grep -q 'stopped at the time limit of 0.5 seconds' "$work/stderr" || fail "$what: $(cat "$work/stderr")"
  else
    grep -q 'the screen has not changed for 10 seconds' "$work/stderr" || fail "$what: $(cat "$work/stderr")"
  fi
  [ -s "$work/stdout" ] && fail "$what: wrote on standard output"
  grep -q 'N max= ? 1E9$' "$work/endless.txt" || fail "$what: the screen written is not the picture's"
  rm -f "$work/endless.txt"
  expect_no_staged_files "$what"
done

# Interrupted: no staged file left, nothing written, the signal's status.
# With job control a background run does not start with SIGINT ignored.
set -m
for signal in INT TERM; do
  "$replay" --keys "$endless_keys" --png "$work/stopped.png" --text "$work/stopped.txt" --time-limit 60 &
  pid=$!
  for _ in $(seq 50); do
    [ -n "$(find "$work" -name '.stopped.png.*')" ] && break
    sleep 0.1
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status"
  [ -e "$work/stopped.png" ] || [ -e "$work/stopped.txt" ] && fail "SIG$signal: an output was written"
  expect_no_staged_files "SIG$signal"
done
set +m

finish "replay outputs and ends"
