#!/usr/bin/env bash
# The built program's answers to --help, --version and an unknown option with
# no terminal anywhere: standard input from /dev/null, standard output and
# standard error pipes, no TERM, and no controlling terminal when setsid can
# take it away. Each answer is its exact text and exit code, with no escape
# byte and no banner.
# Usage: options_without_a_terminal_test.sh BUILT_BINARY
set -uo pipefail

binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

detach=()
setsid --help 2>/dev/null | grep -q -- '--wait' && detach=(setsid --wait)

# run ARGS...: the program's standard output into $work/out and standard
# error into $work/err, each through a pipe; its exit code into $status.
run() {
  { { env -u TERM "${detach[@]}" "$binary" "$@" </dev/null 2>&1 1>&3 3>&-
      echo $? >"$work/status"; } | cat >"$work/err"; } 3>&1 | cat >"$work/out"
  status=$(cat "$work/status")
}

# expect_lines FILE EXPECTED: the file holds exactly these lines.
expect_lines() {
  local got
  got=$(cat "$1"; echo x)
  [ "${got%x}" = "$2" ] || fail "$(basename "$1") is:"$'\n'"$(cat -A "$1")"$'\n'"expected:"$'\n'"$2"
}

# Nothing but printable ASCII and line ends: no escape sequence, no mode change.
expect_plain() {
  if LC_ALL=C grep -q '[^ -~]' "$1"; then
    fail "$(basename "$1") holds bytes other than printable ASCII: $(cat -A "$1")"
  fi
}

help_lines=(
  'Usage: murvane [-u | --unix] [FILE]'
  '  -u, --unix '
  '  -h, --help '
  '  -V, --version '
  '  --recover '
  '  -- '
  'man murvane'
)

for args in '--help' '-h' 'notes.txt --help' '-u -h -x'; do
  case_name="help: $args"
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" = 0 ] || fail "exit code $status"
  head -1 "$work/out" | grep -qxF -- "${help_lines[0]}" || fail "first line: $(head -1 "$work/out")"
  for line in "${help_lines[@]:1}"; do
    grep -qF -- "$line" "$work/out" || fail "no line with '$line'"
  done
  grep -q 'MURVANE v1.0' "$work/out" && fail "the banner was printed"
  expect_lines "$work/err" ""
  expect_plain "$work/out"
done

for args in '--version' '-V' '-u -V'; do
  case_name="version: $args"
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" = 0 ] || fail "exit code $status"
  expect_lines "$work/out" $'murvane 1.0\n'
  expect_lines "$work/err" ""
done

for option in '-x' '--unix=x' '-uz' '--bogus' '-unix'; do
  case_name="unknown: $option"
  run notes.txt "$option"
  [ "$status" = 2 ] || fail "exit code $status"
  expect_lines "$work/out" ""
  expect_lines "$work/err" "murvane: unknown option '$option'; see 'murvane --help'"$'\n'
  expect_plain "$work/err"
done

# A control character typed into an option reaches standard error disarmed.
case_name="unknown: an escape inside the option"
run $'-\e[2J'
[ "$status" = 2 ] || fail "exit code $status"
expect_plain "$work/err"

# --recover lists what the state folder keeps; with none to be had, it
# says so on standard error.
case_name="recover: nothing kept"
XDG_STATE_HOME="$work/state" run --recover
[ "$status" = 0 ] || fail "exit code $status"
expect_lines "$work/out" "No recovery copies are kept in $work/state/murvane."$'\n'
expect_lines "$work/err" ""
[ "$(stat -c %a "$work/state/murvane")" = 700 ] || fail "the state folder is not private"

case_name="recover: no state folder"
(unset HOME XDG_STATE_HOME; run --recover; echo "$status" >"$work/recover-status")
[ "$(cat "$work/recover-status")" = 1 ] || fail "exit code $(cat "$work/recover-status")"
expect_lines "$work/out" ""
expect_lines "$work/err" $'murvane: no state folder for recovery copies: No such file or directory\n'

# Without options, as ever: the banner and the usage line, exit code 0.
case_name="two names"
run one two
[ "$status" = 0 ] || fail "exit code $status"
tail -1 "$work/out" | grep -qx 'Usage : MURVANE \[filename\]' || fail "no usage line: $(cat "$work/out")"
head -1 "$work/out" | grep -q '^MURVANE v1.0' || fail "no banner: $(cat "$work/out")"

[ $failures -eq 0 ] && echo "command line: every answer as expected, without a terminal"
exit $((failures > 0))
