#!/usr/bin/env bash
# Checks that every C++ source file of the tree is formatted as .clang-format says
# (clang-format 14, which scripts/setup.sh installs): names each file that is not, with the
# number of its lines that formatting would change, and fails if there is one.
#   bash scripts/check-format.sh          check
#   bash scripts/check-format.sh --fix    format those files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" > /dev/null || { echo "check-format.sh: $format is missing (scripts/setup.sh installs it)"; exit 1; }
fix=0
if [ "${1:-}" = --fix ]; then fix=1; fi

files=()
while IFS= read -r f; do files+=("$f"); done < <(find app bench canvas making profile settings state tests window win32 \
  -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
unformatted=0
lines=0
for f in "${files[@]}"; do
  changed=$("$format" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  [ "$changed" -eq 0 ] && continue
  unformatted=$((unformatted + 1))
  lines=$((lines + changed))
  if [ $fix -eq 1 ]; then
    "$format" --style=file -i "$f"
  else
    echo "$f: $changed lines to format"
  fi
done
if [ $fix -eq 1 ]; then
  echo "formatted $unformatted of ${#files[@]} files ($lines lines)"
  exit 0
fi
if [ $unformatted -ne 0 ]; then
  echo "$unformatted of ${#files[@]} files are not formatted ($lines lines); bash scripts/check-format.sh --fix formats them"
  exit 1
fi
echo "all ${#files[@]} files formatted"
