#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, the same unit tests
# under AddressSanitizer and UndefinedBehaviorSanitizer; the optimised build's
# tests include a bounded fuzzing run. Last, the unit and replay tests once more
# with the project's own extended type in place of long double, which must
# give the same pictures, texts and reports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=ON >/dev/null
cmake --build build --parallel "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DMANDEL16_SANITIZE=ON -DMANDEL16_TESTS=ON -DMANDEL16_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize --parallel "$jobs"
ctest --test-dir build-sanitize --no-tests=error --output-on-failure --parallel "$jobs"

cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_EXTENDED=soft -DMANDEL16_TESTS=ON \
  -DMANDEL16_BENCHMARKS=OFF >/dev/null
cmake --build build-soft --parallel "$jobs" --target unit_tests replay_tests mandel16-replay
ctest --test-dir build-soft --no-tests=error --output-on-failure --parallel "$jobs" -L behaviour
