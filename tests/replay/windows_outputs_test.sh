#!/usr/bin/env bash
# The Windows replay tool's outputs: it takes file names in UTF-8, characters
# beyond any one code page among them, writes the file of that name and
# replaces it; and it replaces its outputs all or none.
#
#   windows_outputs_test.sh REPLAY
set -uo pipefail
replay="$1"
work="$(mktemp -d)"
trap 'chattr -i "$work"/* 2>/dev/null; rm -rf "$work"' EXIT
name="$work/bild-ü-Ω-画.txt"
for keys in 1 2; do
  "$replay" --keys "$keys" --text "$name" || { echo "FAIL: exit status $? writing $name"; exit 1; }
done
[ -f "$name" ] || { echo "FAIL: no file $name, but: $(ls "$work")"; exit 1; }
grep -q '? 2' "$name" || { echo "FAIL: $name was not replaced"; exit 1; }
[ "$(ls -A "$work" | wc -l)" -eq 1 ] || { echo "FAIL: more files than one: $(ls -A "$work")"; exit 1; }
echo "names in UTF-8: passed"
rm -f "$name"

# An output that cannot be replaced (an immutable file, where one can be
# made): the other output is left as it was, and no staged file behind.
printf 'old picture' >"$work/kept.png"
printf 'old text' >"$work/immutable.txt"
if chattr +i "$work/immutable.txt" 2>/dev/null; then
  "$replay" --keys 1 --png "$work/kept.png" --text "$work/immutable.txt" 2>"$work/stderr"
  status=$?
  chattr -i "$work/immutable.txt"
  [ "$status" -eq 1 ] || { echo "FAIL: an immutable output: exit status $status, not 1"; exit 1; }
  grep -q "cannot replace .*immutable.txt" "$work/stderr" || { echo "FAIL: an immutable output: $(cat "$work/stderr")"; exit 1; }
  [ "$(cat "$work/kept.png")" = "old picture" ] || { echo "FAIL: an immutable output: the other output was replaced"; exit 1; }
  [ "$(ls -A "$work" | wc -l)" -eq 3 ] || { echo "FAIL: an immutable output: files left: $(ls -A "$work")"; exit 1; }
  echo "all or none: passed"
else
  echo "SKIPPED: all or none: no immutable file can be made here"
fi
