# Sourced by the tests written in the shell: a scratch folder removed at exit,
# `fail` to count a failed check, and `finish NAME` to end with the count.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "$1: all cases passed"
}
