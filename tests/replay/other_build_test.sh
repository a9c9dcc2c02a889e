#!/usr/bin/env bash
# Two builds of the replay tool, typically this machine's and a cross build
# run under an emulator, draw the same screens byte for byte: the palette
# indices, the text, what the plotter writes on its terminal (the failure
# report) and the exit status, for a set of pictures and dialogs.
#
# Usage: other_build_test.sh REFERENCE_REPLAY REPLAY
#        REPLAY may be a script that runs the tool through an emulator.
set -uo pipefail
reference="$1"
replay="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name | keys (printf %b escapes; \n is Enter)
cases=(
  "default_picture|-2\n1\n-1.5\n1.5\n412\n412\n200\nn\nl\nN"
  "points_and_grid|-2\n1\n-1.5\n1.5\n100\n100\n50\ny\np\nN"
  "two_pictures|-2\n1\n-1.5\n1.5\n40\n40\n30\nn\nl\nY-1\n0\n0\n1\n64\n64\n80\nn\nl\nN"
  "zoom_with_grid|-0.74365\n-0.74363\n0.13181\n0.13183\n150\n150\n1000\ny\nl\nN"
  "seahorse_deep_zoom|-0.7436455\n-0.7436440\n0.1318245\n0.1318260\n200\n200\n3000\nn\nl\nN"
  "zoom_beyond_the_screen|-0.7436438870\n-0.7436438869\n0.1318259042\n0.1318259043\n120\n120\n2000\nn\nl\nN"
  "overflow_of_R|1E19\n4E19\n-1E19\n1E19\n6\n6\n200\nn\nl\n"
  "overflow_of_a_bound|1E39\n1\n-1\n1\n10\n10\n20\nn\nl\nN"
  "overflow_of_the_span|-1.7D308\n1.7D308\n"
  "beyond_the_decimal_range|1E4933\n1\n-1\n1\n10\n10\n20\nn\nl\nN"
  "division_by_zero|-2\n1\n-1\n1\n0\n4\n20\nn\nl\n"
  "equal_bounds|1\n1\n-1\n1\n10\n10\n20\nn\nl\nN"
  "radix_inputs|-&H2\n&B1\n-&O1\n&H1\n&H64\n&O144\n&B110010\nn\nl\nN"
  "exponent_inputs|-2.0E0\n1D0\n-15E-1\n.15D1\n1E2\n100\n5E1\nn\nl\nN"
  "tiny_exponents|1E-4933\n2E-300\n-1D-310\n1D-310\n3\n3\n5\nn\nl\nN"
  # 1 + 157.5 * 2^-52 and a little more: the 64-bit significand keeps the tie.
  "decimal_near_a_double_tie|1\n1.00000000000003475\n0\n1\n100\n100\n50\nn\nl\nN"
  # (2^53 + 2000001) 2^-55 and 1.3 * 10^-20 more: the tie again, at a quarter.
  "decimal_near_a_tie_below_one|-2\n1\n0.25\n0.250000000055511179\n100\n100\n50\nn\nl\nN"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name keys <<<"$entry"
  keys="$(printf '%b.' "$keys")"  # the dot keeps a last Enter from the $(...)
  keys="${keys%.}"
  for build in reference replay; do
    mkdir -p "$work/$build"
    "${!build}" --keys "$keys" --indices "$work/$build/$name.pgm" --text "$work/$build/$name.txt" \
      >"$work/$build/$name.out" 2>&1
    echo "exit status $?" >>"$work/$build/$name.out"
  done
  differing=()
  for output in pgm txt out; do
    cmp -s "$work/reference/$name.$output" "$work/replay/$name.$output" || differing+=("$output")
  done
  if [ ${#differing[@]} -eq 0 ]; then
    echo "same: $name"
  else
    echo "FAIL: $name differs (${differing[*]})"
    diff "$work/reference/$name.txt" "$work/replay/$name.txt" | head -20
    diff "$work/reference/$name.out" "$work/replay/$name.out" | head -5
    failures=$((failures + 1))
  fi
done

echo "$((${#cases[@]} - failures)) same, $failures differing"
[ "$failures" -eq 0 ]
