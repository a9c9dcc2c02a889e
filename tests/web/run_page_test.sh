#!/usr/bin/env bash
# One of the page's test files in a real browser (page_test.mjs,
# touch_test.mjs, keep_share_test.mjs), with their driver, puppeteer-core,
# installed from the lock file when it is missing or stale.
#
#   run_page_test.sh TEST.mjs PAGE_DIR REPLAY [SCENARIO...]
#
# Exits 77 (skipped) when no browser is installed here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
test_file="$1"
page_dir="$2"
shift 2

if [ ! -f "$page_dir/index.html" ] || [ ! -f "$page_dir/mandel16.wasm" ]; then
  echo "FAIL: no page in $page_dir: build it with ./scripts/web.sh --build"
  exit 1
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "FAIL: node and npm are missing: scripts/setup.sh installs them"
  exit 1
fi

# The driver only: the browser is the machine's own Chromium, never a download.
# The page's tests run side by side: the first installs while the others wait
# on the folder's lock, and then find the driver in place.
export PUPPETEER_SKIP_DOWNLOAD=1
exec 9<"$here"
flock 9
# npm's own record in node_modules differs from the lock file even when it is
# fresh: the lock file installed last is kept beside it.
installed="$here/node_modules/.installed-package-lock.json"
if ! cmp -s "$here/package-lock.json" "$installed" 2>/dev/null; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$here/package-lock.json" "$installed"
fi
flock --unlock 9
exec 9<&-
exec node "$here/$test_file" "$page_dir" "$@"
