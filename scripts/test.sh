#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, the same unit tests
# under AddressSanitizer and UndefinedBehaviorSanitizer; the optimised build's
# tests include bounded runs of both fuzzers and the web page in a real browser.
# Last, the unit and replay tests once more with the project's own extended
# type in place of long double, which must give the same pictures, texts and
# reports, the cross build for 64-bit ARM with its tests under qemu, and the
# cross build for 64-bit Windows with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

# The web page, which the optimised build's tests open in a browser.
bash scripts/web.sh --build >/dev/null

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=ON >/dev/null
cmake --build build --parallel "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DMANDEL16_SANITIZE=ON -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize --parallel "$jobs"
ctest --test-dir build-sanitize --no-tests=error --output-on-failure --parallel "$jobs"

cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_EXTENDED=soft -DMANDEL16_TESTS=ON \
  -DMANDEL16_BENCHMARKS=OFF -DMANDEL16_REFERENCE_REPLAY="$PWD/build/mandel16-replay" >/dev/null
cmake --build build-soft --parallel "$jobs" --target unit_tests replay_tests mandel16-replay
ctest --test-dir build-soft --no-tests=error --output-on-failure --parallel "$jobs" -L behaviour

# The cross build for 64-bit ARM, without the window, its tests run under
# qemu; its replay tool must draw the screens of the optimised build above.
# Left out under the emulator, where they take minutes, for their share of the
# run: the parallel scan against the sequential one (the screens compared with
# the build above scan in parallel) and the cycle watch at the largest count.
bash scripts/setup-aarch64.sh
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DMANDEL16_WINDOW=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=ON \
  -DMANDEL16_REFERENCE_REPLAY="$PWD/build/mandel16-replay" >/dev/null
cmake --build build-aarch64 --parallel "$jobs"
slow_under_emulation='ParallelScan\.PicturesAreThoseOfTheSequentialScan|CycleWatch\.LimitOfTheLargestCount'
ctest --test-dir build-aarch64 --no-tests=error --output-on-failure --parallel "$jobs" \
  -E "^($slow_under_emulation)\$"

# The cross build for 64-bit Windows, its tests run under Wine in a prefix of
# the build's own (made by the first program the build runs); its replay tool
# must draw the screens of the optimised build above. The prefix's server is
# kept running while the tests run, so that each of them starts in a fraction
# of a second instead of seconds.
bash scripts/setup-windows.sh
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=OFF \
  -DMANDEL16_REFERENCE_REPLAY="$PWD/build/mandel16-replay" >/dev/null
cmake --build build-windows --parallel "$jobs"
export WINEPREFIX="$PWD/build-windows/wine-prefix"
wineserver --kill 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill' EXIT
# Wine's own services start with the first program and stay with the server:
# started here, they hold none of a test's output open.
bash scripts/wine-run.sh "$WINEPREFIX" build-windows/mandel16-replay.exe --help </dev/null >/dev/null 2>&1
# A Wine start that fails at once, about once in a few hundred parallel
# starts here, is tried again.
ctest --test-dir build-windows --no-tests=error --output-on-failure --parallel "$jobs" --repeat until-pass:2
