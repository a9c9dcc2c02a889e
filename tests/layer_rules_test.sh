#!/usr/bin/env bash
# The layers of the source tree: core <- screen <- render <- app, with platform/
# implementing core's interface and tools/ and tests/ on top. Fails, naming
# the lines, when an include crosses a layer the wrong way.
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
forbid "core screen render" 'platform/|app/|tools/' "core/, screen/ and render/ include nothing from platform/, app/ or tools/"
forbid "core" 'screen/|render/' "core/ includes nothing from the layers above it"
forbid "screen" 'render/' "screen/ includes nothing from render/"
forbid "platform" 'screen/|render/|app/|tools/' "platform/ knows only core/"

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
