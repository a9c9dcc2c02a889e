#!/usr/bin/env bash
# The layers of the source tree: core <- screen <- render <- app, with platform/
# implementing core's interface and tools/ and tests/ on top; inside render/,
# render/kernels <- render <- render/scan. Fails, naming the lines, when an
# include crosses a layer the wrong way, or when the code that the web page is
# built from uses what the page's compiler lacks.
# Usage: layer_rules_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
status=0

# Lists the includes of the files under the folders in $1 that match the
# pattern $2, if any; each one breaks the rule $3.
forbid() {
  local folders=$1 pattern=$2 rule=$3 hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" $folders)
  if [ -n "$hits" ]; then
    echo "$rule:"
    echo "$hits"
    status=1
  fi
}

forbid "core screen render app tools tests bench fuzz" 'SDL' "only platform/ includes SDL"
forbid "core screen render app tools tests bench fuzz" 'emscripten' "only platform/ includes the browser's interfaces"
forbid "core screen render" 'platform/|app/|tools/' "core/, screen/ and render/ include nothing from platform/, app/ or tools/"
forbid "core" 'screen/|render/' "core/ includes nothing from the layers above it"
forbid "screen" 'render/' "screen/ includes nothing from render/"
forbid "platform" 'screen/|render/|app/|tools/' "platform/ knows only core/"
# Inside render/: the kernels under the rest, the region scan in scan/ on top.
forbid "render/kernels" 'render/(scan/|[a-z0-9_]+\.h)' "render/kernels/ includes nothing from the rest of render/"
forbid "$(ls render/*.h render/*.cpp)" 'render/scan/' "render/ includes nothing from render/scan/"

# What the web page's compiler lacks in its C++ library, in the code built for
# the page: std::bit_cast (core/bit_cast.h has it) and the ranges algorithms.
hits=$(grep -rnE --include='*.h' --include='*.cpp' 'std::(bit_cast<|ranges::|views::)' core screen render app platform)
if [ -n "$hits" ]; then
  echo "the page's build has no std::bit_cast (use core/bit_cast.h) and no ranges algorithms:"
  echo "$hits"
  status=1
fi

# The instructions and registers of one processor stay in the files made for
# it (x86_64_*, the SSE2 and AVX kernels; aarch64_*, the NEON kernel), which
# the build takes only for that processor.
x86_only=$(grep -rnE --include='*.h' --include='*.cpp' \
  --exclude='x86_64_*' --exclude='sse2_*' --exclude='avx*' \
  '[<"](x|e|p|t|s|n|w|i)mmintrin\.h|immintrin\.h|_mm_|_mm256_|_mm512_|__builtin_cpu_supports|fnstcw|fldcw' \
  core screen render app platform tools tests bench fuzz)
arm_only=$(grep -rnE --include='*.h' --include='*.cpp' --exclude='aarch64_*' --exclude='neon_*' \
  'arm_neon\.h|fpcr' core screen render app platform tools tests bench fuzz)
if [ -n "$x86_only$arm_only" ]; then
  echo "one processor's instructions only in its own files:"
  printf '%s\n' "$x86_only" "$arm_only" | sed '/^$/d'
  status=1
fi

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
