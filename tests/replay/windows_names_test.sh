#!/usr/bin/env bash
# The Windows replay tool takes file names in UTF-8, characters beyond any one
# code page among them: it writes the file of that name, and replaces it.
#
#   windows_names_test.sh REPLAY
set -uo pipefail
replay="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="$work/bild-ü-Ω-画.txt"
for keys in 1 2; do
  "$replay" --keys "$keys" --text "$name" || { echo "FAIL: exit status $? writing $name"; exit 1; }
done
[ -f "$name" ] || { echo "FAIL: no file $name, but: $(ls "$work")"; exit 1; }
grep -q '? 2' "$name" || { echo "FAIL: $name was not replaced"; exit 1; }
[ "$(ls -A "$work" | wc -l)" -eq 1 ] || { echo "FAIL: more files than one: $(ls -A "$work")"; exit 1; }
echo "names in UTF-8: passed"
