#!/usr/bin/env bash
# The keys as the program lists them (--help prints the table that the F1
# window shows) against the key paragraph of the README and the KEYS section
# of the manual page: each names every key of the table, the manual gives each
# an entry of its own, calls none of them ignored, and has no entry for a key
# that the table leaves out.
# Usage: keys_test.sh SOURCE_DIR BUILT_BINARY
set -uo pipefail

source=$1
binary=$2
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Splits "PgUp, PgDn" into one name a line.
names_of() {
  sed 's/, /\n/g' <<<"$1"
}

# The table: the lines of --help after its "Keys" line up to the blank one,
# the keys first, then two blanks or more before what they do.
mapfile -t table < <("$binary" --help | sed -n '/^Keys, as F1 shows them/,/^$/p' |
  sed -nE 's/^  (.*[^ ])  +[^ ].*$/\1/p')
[ ${#table[@]} -ge 10 ] || fail "--help lists ${#table[@]} entries of keys"
table_names=()
for keys in "${table[@]}"; do
  mapfile -t -O ${#table_names[@]} table_names < <(names_of "$keys")
done

# The README's paragraph that begins "Keys:".
readme=$(awk '/^Keys:/ { on = 1 } on && /^$/ { exit } on' "$source/README.md" | tr '\n' ' ')
[ -n "$readme" ] || fail "the README has no paragraph of keys"

# The tags of the manual's KEYS section before the status line's field: the
# line after each .TP, with its macro, quotes and escaped hyphens taken away.
# The entry described as ignored gives the keys without a meaning.
manual_names=()
ignored=()
while IFS=$'\t' read -r tag text; do
  tag=$(sed -E 's/^\.[A-Z]+ //; s/"//g; s/\\-/-/g; s/ *, */, /g; s/  +/ /g' <<<"$tag")
  if [ "$text" = "Ignored." ]; then
    mapfile -t -O ${#ignored[@]} ignored < <(names_of "$tag")
  else
    mapfile -t -O ${#manual_names[@]} manual_names < <(names_of "$tag")
  fi
done < <(sed -n '/^\.SH KEYS$/,/^\.SS The line editor of the status line$/p' "$source/murvane.1" |
  awk 'tp == 1 { tag = $0; tp = 2; next } tp == 2 { print tag "\t" $0; tp = 0 } /^\.TP$/ { tp = 1 }')
[ ${#manual_names[@]} -ge 10 ] || fail "the manual's KEYS section has ${#manual_names[@]} keys"

contains() {  # contains NAME LIST...
  local name=$1
  shift
  local item
  for item in "$@"; do [ "$item" = "$name" ] && return 0; done
  return 1
}

for name in "${table_names[@]}"; do
  grep -qwF -- "$name" <<<"$readme" || fail "the README's keys do not name $name"
  contains "$name" "${manual_names[@]}" || fail "the manual's KEYS section has no entry for $name"
  contains "$name" "${ignored[@]}" && fail "the manual calls $name ignored"
done
for name in "${manual_names[@]}"; do
  contains "$name" "${table_names[@]}" || fail "F1 and --help leave out $name, which the manual describes"
done

[ $failures -eq 0 ] && echo "keys: README, manual page, --help and F1 name the same ${#table_names[@]} keys"
exit $((failures > 0))
