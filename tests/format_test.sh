#!/usr/bin/env bash
# The C++ files that git tracks are laid out as .clang-format says: fails,
# naming each file that strays and the first of its lines that would change.
# To lay the tree out anew:
#   git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
# Skips (exit 77) where clang-format is not installed (scripts/setup.sh
# installs Debian's) or the source folder is no git checkout.
# Usage: format_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null) || { echo "not a git checkout"; exit 77; }

strays=0
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if ! report=$(clang-format --dry-run --Werror "$file" 2>&1); then
    echo "$file strays from .clang-format:"
    echo "$report" | head -n 3
    strays=$((strays + 1))
  fi
done <<< "$files"

if [ "$strays" -ne 0 ]; then
  echo "$strays files stray from .clang-format; lay them out with clang-format -i FILE"
  exit 1
fi
echo "every C++ file keeps to .clang-format"
