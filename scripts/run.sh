#!/usr/bin/env bash
# Sets up, builds and starts the plotter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANDEL16_TESTS=OFF -DMANDEL16_BENCHMARKS=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target mandel16
exec build/mandel16
