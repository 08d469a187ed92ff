#!/usr/bin/env bash
# Lists the C++ files that clang-format would change; fails when there are any.
set -u
cd "$(dirname "$0")/.." || exit 1
bad=()
while IFS= read -r -d '' f; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z -- '*.cc' '*.h' 2>/dev/null || find src tests fuzz bench \( -name '*.cc' -o -name '*.h' \) -print0)
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted with clang-format (run clang-format -i on them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: every C++ file is as clang-format writes it"
