#!/usr/bin/env bash
# The manual page formats without a single warning from groff, mandoc (when
# installed) and man, and shows the program's own texts exactly, spacing
# included, so that a reader can match them with what is on the screen.
# Usage: manpage_test.sh MANUAL_PAGE SOURCE_DIR
set -uo pipefail

page=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

check_quiet() {  # check_quiet NAME COMMAND...: no diagnostics, status 0
  local name=$1
  shift
  if ! "$@" >"$work/out" 2>"$work/err"; then
    fail "$name ended with an error:"$'\n'"$(cat "$work/err" "$work/out")"
  elif [ -s "$work/err" ]; then
    fail "$name warns:"$'\n'"$(cat "$work/err")"
  fi
}

check_quiet "groff -ww -z -man" groff -ww -z -man "$page"
if command -v mandoc >/dev/null; then
  check_quiet "mandoc -T lint" mandoc -T lint -W warning "$page"
else
  echo "mandoc is not installed; its lint is skipped"
fi
export MANWIDTH=80 LC_ALL=C.UTF-8
check_quiet "man --warnings -l" man --warnings -l "$page"

# The texts as the program shows them, one a line: as the page renders it,
# then, after an @, the literal the program's source holds when that differs
# (a message built from parts; a prompt's trailing blank, ended by the closing
# quote of its literal). Both must be found, so that the page follows when a
# text of the program changes.
groff -man -Tutf8 -P-cbou "$page" 2>/dev/null >"$work/text"
while IFS='@' read -r shown literal; do
  grep -qF -- "$shown" "$work/text" || fail "the rendered page lacks the text: '$shown'"
  grep -rqF -- "${literal:-$shown}" "$source/src" ||
    fail "the program has no text '${literal:-$shown}' any more, which the page shows"
done <<'TEXTS'
murvane [-u | --unix] [filename]@murvane [-u | --unix] [FILE]
murvane -h | --help
murvane -V | --version
murvane --recover
murvane 1.0
murvane: unknown option '-x'; see 'murvane --help'@'; see 'murvane --help'
Usage : MURVANE [filename]
ESC Exit  F2 Save  F3 Load  F5 Left margin  F6 Right margin  F7 Search
Editor buffer modified. Do you really want to exit (Y/N) ?
Editor buffer modified. Do you really want to load (Y/N) ?
SAVE   Filename :@SAVE   Filename : "
SAVE   Output file exists. Overwrite (Y/N) ?
NAME was changed by another program. Overwrite (Y/N) ?@ was changed by another program. Overwrite (Y/N) ?
LOAD   Filename :@LOAD   Filename : "
LOAD   Input file not found. Retype (Y/N) ?
SET LEFT MARGIN   Value (1..79) :@SET LEFT MARGIN   Value (1..79) : "
SET RIGHT MARGIN  Value (2..80) :@SET RIGHT MARGIN  Value (2..80) : "
Search for string :@Search for string : "
String not found
Unsaved NAME kept YYYY-MM-DD HH:MM:SS. Recover it (Y/N) ?@. Recover it (Y/N) ?
Unsaved NAME kept@"Unsaved ", " kept "
NAME is open in MURVANE process PID. Open it anyway (Y/N) ?@. Open it anyway (Y/N) ?
is open in MURVANE process@" is open in " + who
RECOVER   Error: reason. Press a key@"RECOVER   "
Recovery copies kept in@Recovery copies kept in "
open it with: murvane@  open it with: "
not found !@ not found !
*** ERRORCHAR = TRUE !!! ***
(Press any key to exit)
SAVE   Error: reason. Press a key@. Press a key
SAVE   Old text of an earlier save: copy. Press a key@SAVE   Old text of an earlier save: "
SAVE   Old texts of earlier saves: copy and N more. Press a key@SAVE   Old texts of earlier saves: "
.NAME.murvane-new-XXXXXX@.murvane-"
LOAD   Error: reason. Press a key@Error: "
Cannot read filename : reason@Cannot read "
line 3, column 7: U+4E2D takes two columns@ takes two columns"
line 3, column 7: U+0301 combines with the character before it@ combines with the character before it"
line 3, column 7: U+200B takes no column@ takes no column"
line 3, column 7: U+0378 cannot be edited@ cannot be edited"
line 3, column 7: U+0436 finds no free code: all 128 are taken@ finds no free code: all "
Not typed: U+20AC is not in code page 437@"Not typed: "
Paste: 3 left out, the first: U+4E2D takes two columns@", the first: "
line 3, column 7: control character U+0001@"control character "
line 3, column 7: not UTF-8 (byte FF)@not UTF-8 (byte "
Please make this window at least 80 x 25
The unsaved text was kept in name@The unsaved text was kept in "
The unsaved text could not be kept: reason@The unsaved text could not be kept: "
The old text of NAME is in copy@"The old text of "
MURVANE v1.0
List.new_element : Not enough free memory ! Program halted.
safeNewStr82 : Not enough free memory ! Program halted.
Not enough free memory ! Program halted.@"Not enough free memory ! Program halted."
TEXTS

# The sections a reader looks for, and the signs the screen shows.
for heading in SYNOPSIS OPTIONS "THE SCREEN" KEYS "PROMPTS AND QUESTIONS" MARGINS SEARCH \
  "FILE FORMAT" "EMERGENCY FILE" RECOVERY "EXIT STATUS" ENVIRONMENT TERMINAL FILES; do
  grep -qx -- "$heading" "$work/text" || fail "no section $heading"
done
grep -qx -- '   Unix text' "$work/text" || fail "no subsection Unix text"
# Every option that --help lists has its own entry under OPTIONS.
for option in '-u, --unix' '-h, --help' '-V, --version' '--recover' '--'; do
  grep -qF -- "  $option  " "$source/src/app/command_line.cc" ||
    fail "the help has no line for $option any more"
  sed -n '/^OPTIONS$/,/^THE SCREEN$/p' "$work/text" | grep -qx -- "       $option.*" ||
    fail "OPTIONS has no entry $option"
done
for sign in '·' '¶' 'unix2dos' 'ESCDELAY' 'TERM' 'murvane.save' '129' '143' '255' \
  'XDG_STATE_HOME' '.local/state/murvane'; do
  grep -qF -- "$sign" "$work/text" || fail "the page never mentions $sign"
done

[ $failures -eq 0 ] && echo "manual page: clean, and every program text is shown exactly"
exit $((failures > 0))
