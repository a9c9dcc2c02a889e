#!/usr/bin/env bash
# Builds one of the fuzzers of fuzz/ with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (the project's build with -DMANDEL16_FUZZ=ON),
# and runs it for a bounded time on its seed corpus, fuzz/corpus/FUZZER (never
# written to: new inputs go to a corpus in the build directory). A crash, a
# sanitizer report or a broken property ends the run with a non-zero status and
# leaves the input in the build directory.
#
# Usage: scripts/run_fuzzer.sh FUZZER [build directory] [seconds] [libFuzzer options...]
#   FUZZER: conversion (the typed-line conversions) or key_script (the whole
#   program typing key scripts); defaults: build-fuzz in the project, 20 seconds.
# FUZZ_CXX names the compiler (default clang++-14, or clang++ when that is
# missing); FUZZ_JOBS the build's parallel jobs (default 6).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: $0 conversion|key_script [build directory] [seconds] [libFuzzer options...]"
fuzzer="${1:?$usage}"
build_dir="$(realpath -m "${2:-$root/build-fuzz}")"
seconds="${3:-20}"
shift $(($# < 3 ? $# : 3))
compiler="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || echo clang++)}"

# Typed lines hold at most 255 characters; somewhat longer ones are fuzzed too.
# A key script of a few dialogs fits in 1 KB.
case "$fuzzer" in
  conversion) max_len=512 ;;
  key_script) max_len=1024 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

mkdir -p "$build_dir"
if ! { cmake -S "$root" -B "$build_dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DMANDEL16_FUZZ=ON -DMANDEL16_WINDOW=OFF -DMANDEL16_TESTS=OFF -DMANDEL16_BENCHMARKS=OFF &&
       cmake --build "$build_dir" --parallel "${FUZZ_JOBS:-6}" --target "${fuzzer}_fuzzer"; } >"$build_dir/build.log" 2>&1; then
  tail -n 40 "$build_dir/build.log" >&2
  exit 1
fi

mkdir -p "$build_dir/${fuzzer}_corpus"
"$build_dir/${fuzzer}_fuzzer" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -dict="$root/fuzz/$fuzzer.dict" \
  -artifact_prefix="$build_dir/" \
  "$@" \
  "$build_dir/${fuzzer}_corpus" "$root/fuzz/corpus/$fuzzer"
