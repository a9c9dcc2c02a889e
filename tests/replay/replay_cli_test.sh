#!/usr/bin/env bash
# The replay tool as its users call it: bad usage is refused with one message
# and exit status 2, and writes nothing; a run writes its outputs and prints
# the plotter's terminal output.
set -uo pipefail
replay="$1"
source "$(dirname "$0")/../support/shell_checks.sh"

# Outputs that are no regular file, each left as it is by a refusal.
special="$work/special"
mkdir "$special"
printf 'kept' >"$special/file"
ln -s file "$special/link"
ln -s nothing "$special/dangling"
mkfifo "$special/fifo"
# Two names of one file, refused as two outputs; a keys file beyond the bound
# of 16 MiB.
printf 'kept' >"$special/hard-a"
ln "$special/hard-a" "$special/hard-b"
truncate -s $((16 * 1024 * 1024 + 1)) "$work/large.keys"
special_state() { ls -l "$special" | awk '{print $1, $NF}'; cat "$special/file"; }
special_before="$(special_state)"

# Each case's arguments are one line, split at blanks; "@" stands for the
# output directory, which must stay empty.
refused=(
  "--keys 1{Foo}2 --png @/a.png"
  "--keys {$(printf 'x%.0s' {1..3000})} --png @/a.png"
  "--png @/a.png --text @/a.png"
  "--png @/a.png --indices @/./a.png"
  "--text @/a.txt --indices @/../out/a.txt"
  "--png $special/link --text @/a.txt"
  "--png @/a.png --text $special/dangling"
  "--indices $special/fifo --text @/a.txt"
  "--time-limit 0 --png @/a.png"
  "--time-limit -1 --png @/a.png"
  "--time-limit 1s --png @/a.png"
  "--time-limit ++1 --png @/a.png"
  "--time-limit +-1 --png @/a.png"
  "--time-limit inf --png @/a.png"
  "--time-limit nan --png @/a.png"
  "--time-limit 1e999 --png @/a.png"
  "--time-limit $(printf '9%.0s' {1..3000})x --png @/a.png"
  "--time-limit"
  "--keys {Enter --text @/a.txt"
  "--keys-file $work/missing.keys --text @/a.txt"
  "--keys-file $work/large.keys --text @/a.txt"
  "--keys-file /dev/zero --text @/a.txt"
  "--png $special/hard-a --text $special/hard-b"
  "--keys-file $work --indices @/a.pgm"
  "--png $work/no/such/dir/a.png --text @/a.txt"
  "--png @/a.png --text $work/no/such/dir/a.txt"
  "--png @/a.png --indices @"
  "--keys 1 --keys-file $work/missing.keys"
  "--keys 1 --keys 2"
  "--png"
  "--colour @/a.png"
  "@/a.png"
)
for case in "${refused[@]}"; do
  out="$work/out"
  mkdir -p "$out"
  read -ra arguments <<<"${case//@/$out}"
  "$replay" "${arguments[@]}" >"$work/stdout" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 2 ] || fail "$case: exit status $status, not 2"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$case: not one line on standard error: $(cat "$work/stderr")"
  [ "$(wc -c <"$work/stderr")" -le 200 ] || fail "${case:0:60}: a message of $(wc -c <"$work/stderr") bytes"
  [ -s "$work/stdout" ] && fail "$case: wrote on standard output"
  [ -z "$(ls -A "$out")" ] || fail "$case: left $(ls -A "$out")"
  rm -rf "$out"
done
[ "$(special_state)" = "$special_before" ] || fail "the special files changed: $(special_state)"

# An empty output name is refused before the run, as any unwritable path.
for option in --png --text --indices --keys-file; do
  "$replay" --keys 1 "$option" "" >"$work/stdout" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 2 ] || fail "empty $option: exit status $status, not 2"
  grep -q "^mandel16-replay: $option needs a value" "$work/stderr" || fail "empty $option: $(cat "$work/stderr")"
done

# A time limit may have a plus sign.
"$replay" --keys 1 --time-limit +5 >"$work/stdout" 2>"$work/stderr" || fail "--time-limit +5: $(cat "$work/stderr")"

# The messages of scripts that cannot be typed say what is wrong.
messages=(
  $'a\xEF\xBF\xBDb'"|the screen's character set has no U+FFFD"
  $'a\xFFb'"|the keys are not valid UTF-8"
  "{$(printf 'y%.0s' {1..3000})}|unknown key name {yyyyyyyyyyyyyyyyyyyyyyyy...}"
  "{F25}|unknown key name {F25}"
)
for case in "${messages[@]}"; do
  keys="${case%|*}"
  message="${case##*|}"
  "$replay" --keys "$keys" 2>"$work/stderr"
  [ "$(cat "$work/stderr")" = "mandel16-replay: $message" ] || fail "message for ${keys:0:20}: $(cat "$work/stderr")"
done

# A keys file beyond the bound is refused at once, an endless one too.
for keys_file in "$work/large.keys" /dev/zero; do
  "$replay" --keys-file "$keys_file" 2>"$work/stderr"
  [ "$(cat "$work/stderr")" = "mandel16-replay: $keys_file holds more than 16 MiB, the most a keys file may hold" ] ||
    fail "keys file $keys_file: $(cat "$work/stderr")"
done

# The default picture: every output written, the dialog in the text, the
# program waiting at the new-picture question, nothing on the terminal.
default_keys=$'-2\n1\n-1.5\n1.5\n412\n412\n200\nN\nL\n'
printf '%s' "$default_keys" >"$work/default.keys"
if "$replay" --keys-file "$work/default.keys" --png "$work/a.png" --text "$work/a.txt" --indices "$work/a.pgm" \
    >"$work/stdout"; then
  [ -s "$work/stdout" ] && fail "default picture: wrote on standard output"
  [ "$(wc -l <"$work/a.txt")" -eq 30 ] || fail "default picture: the text has not 30 rows"
  grep -q '   A RES (<416)= ? 412$' "$work/a.txt" || fail "default picture: no A RES answer in the text"
  grep -q ' NEW GRAPHIC ? \[Y/N\]:? █$' "$work/a.txt" || fail "default picture: not waiting at the question"
  [ "$(head -c 8 "$work/a.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "default picture: no PNG"
  [ "$(stat -c %s "$work/a.pgm")" -eq $((14 + 640 * 480)) ] || fail "default picture: PGM of the wrong size"
  leftovers="$(find "$work" -name '.a.*')"
  [ -z "$leftovers" ] || fail "default picture: staged files left: $leftovers"
  # Inline keys and a keys file type the same.
  "$replay" --keys "$default_keys" --indices "$work/b.pgm" >/dev/null || fail "inline keys: refused"
  cmp -s "$work/a.pgm" "$work/b.pgm" || fail "inline keys: another screen than the keys file"
else
  fail "default picture: exit status $?"
fi

# A failure report is printed as the plotter prints it, and the screen is the
# one the program ended on.
report="$("$replay" --keys $'-2\n1\n-1\n1\n0\n4\n20\nn\nl\n' --text "$work/report.txt"; echo "[$?]")"
[ "$report" = $'\nError 11 at pgm-ctr: 428[0]' ] || fail "failure report: got '$report'"
grep -q '^-2 ' "$work/report.txt" || fail "failure report: the corner labels are not on the screen"

# Every named key without a character types a blank, as in the window.
"$replay" --keys '1{F1}{F10}{F11}{F12}{F24}{Ins}{Del}{Home}{PgDn}{Down}{KP5}{Ctrl+Break}2' \
  --text "$work/blanks.txt" || fail "blank keys: exit status $?"
grep -q ' A1 = ? 1            2█$' "$work/blanks.txt" || fail "blank keys: $(grep 'A1 = ' "$work/blanks.txt")"

# The answer N ends the program: nothing printed, exit status 0.
ended="$("$replay" --keys $'-2\n1\n-1\n1\n4\n4\n20\nn\nl\n{Wait}N\n'; echo "[$?]")"
[ "$ended" = "[0]" ] || fail "answer N: got '$ended'"

finish "replay command line"
