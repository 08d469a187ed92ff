#!/usr/bin/env bash
# Peak memory and time of loading the generated 100 MB text, next to fold.
# Usage: compare.sh BUILD_DIR
set -euo pipefail
bench="$1/bench/reader_bench"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --generate "$dir/text.txt"
size=$(stat -c %s "$dir/text.txt")
echo "text: $size bytes"
for margins in "1 80" "1 10"; do
  /usr/bin/time -f "murvane load, margins $margins: %e s, peak %M KiB" "$bench" --load "$dir/text.txt" $margins >/dev/null
done
/usr/bin/time -f "fold -s -w 80: %e s, peak %M KiB" fold -s -w 80 "$dir/text.txt" >/dev/null
