#!/usr/bin/env bash
# scripts/check-layering.sh against copies of src/: a clean copy and copies
# with allowed includes planted pass; a copy with one way round either rule
# planted fails and names the file and line of it.
# Usage: check_layering_test.sh [REPO]
set -uo pipefail

repo=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# fresh_copy: $work/tree holds src/ and scripts/check-layering.sh alone.
fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -a "$repo/src" "$work/tree/"
  cp "$repo/scripts/check-layering.sh" "$work/tree/scripts/"
}

# run_check: the script's output into $out, its exit code into $status.
run_check() {
  out=$("$work/tree/scripts/check-layering.sh" 2>&1)
  status=$?
}

# plant FILE TEXT: FILE under the copy holds a comment line, then TEXT.
plant() {
  mkdir -p "$(dirname "$work/tree/$1")"
  printf '// planted\n%s\n' "$2" >"$work/tree/$1"
}

# try_row 'WHAT|FILE|TEXT': a fresh copy with TEXT planted in FILE, checked.
try_row() {
  IFS='|' read -r case_name file text <<<"$1"
  fresh_copy
  plant "$file" "$text"
  run_check
}

case_name="clean copy"
fresh_copy
run_check
[ "$status" = 0 ] || fail "exit code $status: $out"
grep -qF 'console < buffer < reflow < screen < editor < commands < app < main.cc' <<<"$out" ||
  fail "the success line does not name the whole order: $out"

# Each row: what it shows | the file planted | its second line.
allowed=(
  'the reflow on the buffer, in angle brackets|src/reflow/planted.cc|#include <buffer/line.h>'
  'the editor on the screen|src/editor/planted.h|#include "screen/cells.h"'
  'a header of its own layer|src/screen/planted.cc|#  include "screen/cells.h"'
  'cstdlib for std::abs|src/buffer/planted.cc|#include <cstdlib>'
  'a header from the standard library|src/buffer/planted.cc|#include <string_view>'
  'the buffer on the platform folder of the console|src/buffer/planted.cc|#include "platform/files.h"'
  'the terminal folder on a platform header|src/terminal/planted.cc|#include <unistd.h>'
  'the platform folder on the console folder of its layer|src/platform/planted.cc|#include "console/console.h"'
)
for row in "${allowed[@]}"; do
  try_row "$row"
  [ "$status" = 0 ] || fail "exit code $status: $out"
done

refused=(
  'a layer above, in angle brackets|src/buffer/planted.cc|#include <editor/state.h>'
  'a layer above behind ..|src/buffer/planted.cc|#include "buffer/../editor/state.h"'
  'a layer above behind .|src/buffer/planted.cc|#include <./editor/state.h>'
  'a path from /|src/buffer/planted.cc|#include "/src/editor/state.h"'
  'a file that is neither .cc nor .h|src/buffer/sneaky.inc|#include "editor/state.h"'
  'a layer above past a comment|src/reflow/planted.cc|#include /* why */ <editor/state.h>'
  'an include by macro|src/reflow/planted.cc|#include STATE_HEADER'
  'the screen on the buffer|src/screen/planted.cc|#include "buffer/line.h"'
  'the screen on the reflow|src/screen/planted.h|#include <reflow/reflow.h>'
  'the console on the buffer|src/console/planted.cc|#include "buffer/line.h"'
  'the platform folder on the buffer|src/platform/planted.cc|#include <buffer/line.h>'
  'a header in no layer|src/buffer/planted.cc|#include "line.h"'
  'a platform header with no space|src/editor/planted.cc|#include<unistd.h>'
  'a platform header with a spaced hash|src/editor/planted.cc|#  include <unistd.h>'
  'a platform header by digraph|src/editor/planted.cc|%:include <unistd.h>'
  'a platform header in a .inc file|src/screen/planted.inc|#include <termios.h>'
  'time.h|src/app/planted.cc|#include <time.h>'
  'poll.h|src/app/planted.cc|#include <poll.h>'
  'dirent.h|src/app/planted.cc|#include <dirent.h>'
  'pthread.h|src/app/planted.cc|#include <pthread.h>'
  'sys/ headers|src/app/planted.cc|#include <sys/wait.h>'
  'the curses header in its folder|src/screen/planted.cc|#include <ncursesw/curses.h>'
  'std::system|src/commands/planted.cc|int run() { return std::system("true"); }'
  'popen|src/commands/planted.cc|auto* pipe = popen("true", "r");'
  'getenv|src/main.cc|const char* home = getenv("HOME");'
  'a file in no layer|src/tools/planted.h|#include <string>'
)
for row in "${refused[@]}"; do
  try_row "$row"
  where="$file:2:"
  [ "$file" = src/tools/planted.h ] && where="$file: in no layer"
  if [ "$status" = 0 ]; then
    fail "passed: $out"
  elif ! grep -qF -- "$where" <<<"$out"; then
    fail "does not name $where: $out"
  fi
done

try_row 'the allowed edges beside a fault|src/screen/planted.cc|#include "buffer/line.h"'
grep -qE '^ +screen +on console$' <<<"$out" || fail "no edge of the screen: $out"

case_name="a link to a layer above"
fresh_copy
ln -s ../editor/state.h "$work/tree/src/buffer/state.h"
run_check
if [ "$status" = 0 ]; then
  fail "passed: $out"
elif ! grep -qF 'src/buffer/state.h: a link' <<<"$out"; then
  fail "does not name the link: $out"
fi

[ "$failures" = 0 ] || exit 1
echo "check-layering: every planted way round the rules is caught"
