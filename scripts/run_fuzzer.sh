#!/usr/bin/env bash
# Builds the fuzzer of the typed-line conversions with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a bounded time
# on the seed corpus of fuzz/corpus (never written to: new inputs go to a corpus
# in the build directory). A crash, a sanitizer report or a broken property ends
# the run with a non-zero status and leaves the input in the build directory.
#
# Usage: scripts/run_fuzzer.sh [build directory] [seconds]
#        (defaults: build-fuzz in the project, 20 seconds)
# FUZZ_CXX names the compiler (default clang++-14, or clang++ when that is missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(realpath -m "${1:-$root/build-fuzz}")"
seconds="${2:-20}"
compiler="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || echo clang++)}"

mkdir -p "$build_dir/conversion_corpus"
"$compiler" -std=c++20 -O1 -g -Wall -Wextra -ffp-contract=off -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$root" \
  "$root/fuzz/conversion_fuzzer.cpp" "$root/screen/text_conversion.cpp" \
  "$root/core/decimal_conversion.cpp" "$root/core/failure.cpp" "$root/core/soft_extended.cpp" \
  -o "$build_dir/conversion_fuzzer"

# Typed lines hold at most 255 characters; somewhat longer ones are fuzzed too.
"$build_dir/conversion_fuzzer" \
  -max_total_time="$seconds" -max_len=512 -timeout=10 \
  -dict="$root/fuzz/conversion.dict" \
  -artifact_prefix="$build_dir/" \
  "$build_dir/conversion_corpus" "$root/fuzz/corpus"
