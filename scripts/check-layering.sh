#!/usr/bin/env bash
# Two rules for the sources under src/:
# - only src/console talks to the terminal, the clock, the file system and
#   the process;
# - a file includes headers only from its own layer and the layers below it,
#   in the order below; main.cc stands above them all.
# Lists every file or include that breaks a rule.
set -u
cd "$(dirname "$0")/.." || exit 1
layers=(console buffer reflow screen editor commands app)
failed=0

hits=$(grep -rnE '#include <(unistd\.h|fcntl\.h|termios\.h|n?curses\.h|term\.h|signal\.h|csignal|sys/[a-z_]+\.h|cstdio|stdio\.h|fstream|iostream|chrono|ctime|thread|filesystem)>|std::exit|\b_?exit\(|\bfopen\(|getenv' \
  src --include='*.cc' --include='*.h' | grep -v '^src/console/')
if [ -n "$hits" ]; then
  echo "Only src/console may use the terminal, clock, files or process:"
  echo "$hits"
  failed=1
fi

# The place of a layer in the order, from 0; empty for a name that is none.
rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
}

upward=""
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  if [ "$file" = src/main.cc ]; then
    own=${#layers[@]}
  else
    own=$(rank "$folder")
    if [ -z "$own" ]; then
      upward+="$file: in no layer"$'\n'
      continue
    fi
  fi
  while IFS=: read -r line text; do
    included=${text#*\"}
    included=${included%%\"*}
    layer=${included%%/*}
    theirs=$(rank "$layer")
    if [ "$included" = "$layer" ] || [ -z "$theirs" ]; then
      upward+="$file:$line: $included is in no layer"$'\n'
    elif [ "$theirs" -gt "$own" ]; then
      upward+="$file:$line: includes $included, which is above it"$'\n'
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find src \( -name '*.cc' -o -name '*.h' \) -print0 | sort -z)
if [ -n "$upward" ]; then
  echo "A layer includes only its own headers and those of the layers below it"
  echo "(${layers[*]}, then main.cc):"
  printf '%s' "$upward"
  failed=1
fi

[ $failed -eq 0 ] || exit 1
order=$(IFS='<'; echo "${layers[*]}")
echo "layering: only src/console talks to the platform; includes run one way:" \
  "${order//</ < } < main.cc"
