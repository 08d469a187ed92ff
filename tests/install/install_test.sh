#!/usr/bin/env bash
# make install and make uninstall into temporary directories: the binary and
# the manual page land where PREFIX and DESTDIR say, with their modes, and
# uninstall takes away exactly those two files.
# Usage: install_test.sh SOURCE_DIR BUILT_BINARY
set -uo pipefail

# The make that runs ctest must not hand its flags or an install location on.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR PREFIX INSTALL_BIN

src=$1
binary=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# The files below a directory, one relative path a line, sorted.
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }

run_make() {
  make -C "$src" --no-print-directory INSTALL_BIN="$binary" "$@" >"$work/make.log" 2>&1 ||
    { fail "make $* failed:"; cat "$work/make.log" >&2; return 1; }
}

# Each case: a name, the DESTDIR (relative to the work dir, or empty), the
# PREFIX (empty for the default), and the root below which the files land.
cases=(
  "default prefix in a DESTDIR|stage||stage/usr/local"
  "prefix /usr in a DESTDIR|stage-usr|/usr|stage-usr/usr"
  "prefix with a deeper path|stage-opt|/opt/murvane-1|stage-opt/opt/murvane-1"
  "a real prefix without DESTDIR||@work@/prefix|prefix"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case_name destdir prefix root <<<"$row"
  prefix=${prefix//@work@/$work}
  args=()
  [ -n "$destdir" ] && args+=(DESTDIR="$work/$destdir")
  [ -n "$prefix" ] && args+=(PREFIX="$prefix")
  top=$work/${destdir:-prefix}
  root=$work/$root

  run_make install "${args[@]}" || continue

  expected=$(printf '%s\n' bin/murvane share/man/man1/murvane.1)
  got=$(files_under "$root")
  [ "$got" = "$expected" ] || fail "installed files are:"$'\n'"$got"
  [ "$(files_under "$top" | wc -l)" -eq 2 ] || fail "files outside $root: $(files_under "$top")"
  cmp -s "$binary" "$root/bin/murvane" || fail "bin/murvane differs from the built binary"
  cmp -s "$src/murvane.1" "$root/share/man/man1/murvane.1" || fail "the manual page differs"
  [ "$(stat -c %a "$root/bin/murvane")" = 755 ] || fail "bin/murvane mode $(stat -c %a "$root/bin/murvane")"
  [ "$(stat -c %a "$root/share/man/man1/murvane.1")" = 644 ] || fail "manual page mode wrong"

  # The installed program runs, and man finds the page where it was put.
  usage=$("$root/bin/murvane" one two </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "installed murvane with two arguments ended with $status"
  grep -qx 'Usage : MURVANE \[filename\]' <<<"$usage" || fail "no usage line from the installed murvane: $usage"
  version=$("$root/bin/murvane" --version </dev/null 2>&1)
  [ "$version" = "murvane 1.0" ] || fail "installed murvane --version says: $version"
  MANWIDTH=80 man -M "$root/share/man" murvane 2>"$work/man.err" | grep -qF 'murvane [-u | --unix] [filename]' ||
    fail "man -M $root/share/man murvane does not show the page: $(cat "$work/man.err")"

  # Uninstall removes the two files and nothing else beside them.
  touch "$root/bin/other-tool" "$root/share/man/man1/other-tool.1"
  run_make uninstall "${args[@]}" || continue
  got=$(files_under "$root")
  expected=$(printf '%s\n' bin/other-tool share/man/man1/other-tool.1)
  [ "$got" = "$expected" ] || fail "after uninstall the files are:"$'\n'"$got"
  # A second uninstall finds nothing to remove and still succeeds.
  run_make uninstall "${args[@]}"
done

[ $failures -eq 0 ] && echo "install: all cases passed"
exit $((failures > 0))
