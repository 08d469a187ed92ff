#!/usr/bin/env bash
# vterm_cells stops at a control the terminal does not know, with exit code 1
# and a line that names it, instead of drawing the cells as if it had not
# been sent.
# Usage: vterm_cells_refusal_test.sh VTERM_CELLS
set -u

out=$(printf 'a\033[?2cb' | "$1" 2>&1 >/dev/null)
code=$?
if [ $code -eq 1 ] && [[ $out == *'did not know CSI ?2c'* ]]; then
  exit 0
fi
echo "exit $code: $out"
exit 1
