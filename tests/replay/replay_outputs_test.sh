#!/usr/bin/env bash
# How the replay tool's runs end and what they leave, from outside: replaced
# files keep their permissions, links and FIFOs are written through only when
# asked, write errors give the system's reason, standard output may have no
# reader, a run that goes on without end is stopped, outputs are replaced all
# or none, and a run ended by a signal leaves no staged file behind.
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

# A dangling link: the file it names is made.
ln -s made.txt "$work/dangling.txt"
"$replay" --keys "$picture_keys" --text "$work/dangling.txt" --write-through || fail "through a dangling link: exit status $?"
[ -L "$work/dangling.txt" ] || fail "through a dangling link: the link was replaced"
cmp -s "$work/made.txt" "$work/expected.txt" || fail "through a dangling link: the file it names is not the picture's text"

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

# A full file system, where one can be made: nothing left behind either, and
# no output in place when a later one does not fit (in 12 KB the PNG does,
# the text's last bytes, written when it is closed, do not).
small="$work/small"
mkdir "$small"
full_file_system() {
  mount -t tmpfs -o size=64k tmpfs "$small" || exit 77
  "$replay" --keys "$picture_keys" --indices "$small/a.pgm" --text "$small/a.txt" 2>"$work/stderr"
  echo "status $?"
  ls -A "$small"
  umount "$small"
  mount -t tmpfs -o size=12k tmpfs "$small" || exit 77
  "$replay" --keys "$picture_keys" --png "$small/a.png" --text "$small/a.txt" 2>>"$work/stderr"
  echo "status $?"
  ls -A "$small"
}
export -f full_file_system
export replay picture_keys small work
if result="$(unshare -rm bash -c full_file_system 2>"$work/unshare" ||
             unshare -m bash -c full_file_system 2>>"$work/unshare")"; then
  [ "$result" = $'status 1\nstatus 1' ] || fail "a full file system: '$result' (status, then what it holds)"
  grep -q 'No space left on device$' "$work/stderr" || fail "a full file system: $(cat "$work/stderr")"
else
  echo "SKIPPED: a full file system: no small file system could be made here: $(tail -n 1 "$work/unshare")"
fi

# An output that cannot be replaced (an immutable file, where one can be
# made): every other output is left as it was.
printf 'old picture' >"$work/kept.png"
printf 'old text' >"$work/immutable.txt"
if chattr +i "$work/immutable.txt" 2>/dev/null; then
  "$replay" --keys "$picture_keys" --png "$work/kept.png" --text "$work/immutable.txt" 2>"$work/stderr"
  status=$?
  chattr -i "$work/immutable.txt"
  [ "$status" -eq 1 ] || fail "an immutable output: exit status $status, not 1"
  grep -q "cannot replace $work/immutable.txt: Operation not permitted$" "$work/stderr" ||
    fail "an immutable output: $(cat "$work/stderr")"
  [ "$(cat "$work/kept.png")" = "old picture" ] || fail "an immutable output: the other output was replaced"
  expect_no_staged_files "an immutable output"
else
  echo "SKIPPED: an immutable output: no immutable file can be made here"
fi
rm -f "$work/kept.png" "$work/immutable.txt"

# Beyond the limit on file sizes: the write fails with the system's reason,
# instead of SIGXFSZ ending the tool.
(ulimit -f 100; exec "$replay" --keys "$picture_keys" --indices "$work/large.pgm" 2>"$work/stderr")
status=$?
[ "$status" -eq 1 ] || fail "beyond the file size limit: exit status $status, not 1"
grep -q 'File too large$' "$work/stderr" || fail "beyond the file size limit: $(cat "$work/stderr")"
[ -e "$work/large.pgm" ] && fail "beyond the file size limit: an output was written"
expect_no_staged_files "beyond the file size limit"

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

# Scans whose cells take no step and paint nothing (N max 0), one of a
# billion cells and one that never ends, stop at the limit too.
for keys in $'-2\n1\n-1.5\n1.5\n1\n1E9\n0\nN\nL\n' $'-2\n1\n0\n1.5\n1\n1E30\n0\nN\nL\n'; do
  "$replay" --time-limit 0.5 --keys "$keys" --png "$work/stepless.png" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 3 ] || fail "a stepless scan: exit status $status, not 3"
  grep -q 'stopped at the time limit of 0.5 seconds' "$work/stderr" || fail "a stepless scan: $(cat "$work/stderr")"
done
rm -f "$work/stepless.png"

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
for signal in INT TERM HUP USR1 USR2 ALRM; do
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

# SIGTERM around the moment the outputs are put in place (a run stopped at
# 0.2 s writes them some 10 to 30 ms later): every output the old file or
# every one the new, never a mix.
both=("$work/both.png" "$work/both.txt" "$work/both.pgm")
for run in $(seq 40); do
  for output in "${both[@]}"; do printf 'old' >"$output"; done
  "$replay" --keys "$endless_keys" --png "${both[0]}" --text "${both[1]}" --indices "${both[2]}" --time-limit 0.2 \
    2>/dev/null &
  pid=$!
  sleep "0.2$(printf '%02d' $((5 + RANDOM % 30)))"
  kill -s TERM "$pid" 2>/dev/null
  wait "$pid"
  old_outputs="$(grep -lx old "${both[@]}" | wc -l)"
  [ "$old_outputs" -eq 0 ] || [ "$old_outputs" -eq 3 ] ||
    fail "SIGTERM while the outputs are put in place (run $run): a mix of old and new outputs"
  expect_no_staged_files "SIGTERM while the outputs are put in place (run $run)"
done
rm -f "${both[@]}"
set +m

finish "replay outputs and ends"
