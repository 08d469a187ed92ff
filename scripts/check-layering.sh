#!/usr/bin/env bash
# Two rules for the sources under src/:
# - only the console layer (src/platform, src/terminal and src/console)
#   talks to the terminal, the clock, the file system and the process: no
#   other file includes a platform header or calls exit, abort, getenv,
#   system and the like;
# - a file includes headers only from its own layer and the layers it stands
#   on, the same graph as the libraries' links (src/layers.cmake);
#   main.cc stands on them all.
# Every file under src/ is read, whatever its name, since any of them can be
# included; CMakeLists.txt and src/layers.cmake alone are not, being CMake,
# where # starts a comment. Both <...> and "..." includes count, since the
# build searches src/ for either. Refused outright: a path with a . or .. part or from /, whose
# layer is not its first part; an include by macro, which this cannot read;
# a link, which can bring any file into a layer's folder.
# Lists every file or include that breaks a rule.
set -u
cd "$(dirname "$0")/.." || exit 1

# The layers, lowest first, what each calls and the folders each is made
# of, from src/layers.cmake, which the build links by: each layer stands on
# the layers it calls and on all that those stand on; main.cc stands on them
# all. A layer without a folders line is the folder of its name.
layer_file=src/layers.cmake
layers=()
declare -A calls=() folders=()
while IFS= read -r line; do
  if [[ $line =~ ^set\(MURVANE_LAYERS((\ [a-z_]+)+)\)$ ]]; then
    read -ra layers <<<"${BASH_REMATCH[1]}"
  elif [[ $line =~ ^set\(MURVANE_CALLS_([a-z_]+)((\ [a-z_]+)*)\)$ ]]; then
    calls[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]# }
  elif [[ $line =~ ^set\(MURVANE_FOLDERS_([a-z_]+)((\ [a-z_]+)+)\)$ ]]; then
    folders[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]# }
  fi
done <"$layer_file"
declare -A stands_on=()
for own in "${layers[@]}"; do
  if [ -z "${calls[$own]+is}" ]; then
    echo "$layer_file: no MURVANE_CALLS_$own line for the layer $own" >&2
    exit 1
  fi
  below=""
  for called in ${calls[$own]}; do
    if [ -z "${stands_on[$called]+is}" ]; then
      echo "$layer_file: $own calls $called, which is not a layer listed before it" >&2
      exit 1
    fi
    below+=" $called ${stands_on[$called]}"
  done
  # Each layer once, in the order of the list.
  stands_on[$own]=""
  for layer in "${layers[@]}"; do
    [[ " $below " == *" $layer "* ]] && stands_on[$own]+="${stands_on[$own]:+ }$layer"
  done
done
if [ ${#layers[@]} -eq 0 ]; then
  echo "$layer_file: no MURVANE_LAYERS line" >&2
  exit 1
fi
stands_on[main.cc]="${layers[*]}"
# The layer of each folder under src/.
declare -A layer_of_folder=()
for own in "${layers[@]}"; do
  for folder in ${folders[$own]:-$own}; do layer_of_folder[$folder]=$own; done
done
for own in "${!folders[@]}"; do
  if [ -z "${stands_on[$own]+is}" ]; then
    echo "$layer_file: folders for $own, which is not a layer" >&2
    exit 1
  fi
done
# The layer that may talk to the system, and its folders.
system_layer=console
system_folders=${folders[$system_layer]:-$system_layer}


# The headers through which code reaches the terminal, the clock, files,
# the process, its threads or its environment (not <cstdlib>, which ordinary
# code includes for std::abs; its process calls are caught by name below,
# after clang-format, which leaves no space before a call's parenthesis).
platform_headers='unistd\.h|fcntl\.h|termios\.h|termio\.h|pty\.h|poll\.h|dirent\.h|glob\.h|wordexp\.h'
platform_headers+='|ftw\.h|fts\.h|utime\.h|pwd\.h|grp\.h|spawn\.h|dlfcn\.h|syslog\.h|err\.h|error\.h'
platform_headers+='|signal\.h|csignal|pthread\.h|threads\.h|sched\.h|semaphore\.h|mqueue\.h|thread|future'
platform_headers+='|time\.h|ctime|chrono|stdio\.h|cstdio|fstream|iostream|print|(experimental/)?filesystem'
platform_headers+='|locale\.h|clocale|locale|langinfo\.h'
platform_headers+='|(n?cursesw?/)?(n?curses|term|termcap|panel|menu|form|unctrl)\.h'
platform_headers+='|(sys|net|netinet|arpa|linux|asm)/.+'
platform_calls='std::exit|\b(_?exit|_Exit|quick_exit|abort|system|popen|fopen|setenv|putenv)\(|getenv'

# An include directive, and one whose path this check can read: the quote
# or bracket it opens with, then the path.
include_line='^[[:space:]]*#[[:space:]]*(include_next|include|import)'
readable_include="$include_line"'[[:space:]]*([<"])([^>"]+)[>"]'

platform=""
upward=""

# check_include FILE LINE LAYER QUOTE PATH: notes a fault of one include.
check_include() {
  local file=$1 line=$2 own=$3 quote=$4 path=$5 first
  # Spaces inside the brackets, trimmed.
  path=${path#"${path%%[![:space:]]*}"}
  path=${path%"${path##*[![:space:]]}"}
  if [ "$own" != "$system_layer" ] && [[ $path =~ ^($platform_headers)$ ]]; then
    platform+="$file:$line: includes $path"$'\n'
  fi
  if [[ /$path/ =~ /\.\.?/ || $path == /* ]]; then
    upward+="$file:$line: $path has a . or .. part or starts at /"$'\n'
    return
  fi
  first=${path%%/*}
  if [ "$first" != "$path" ] && [ -n "${layer_of_folder[$first]+is}" ]; then
    first=${layer_of_folder[$first]}
    if [ "$first" != "$own" ] && [[ " ${stands_on[$own]} " != *" $first "* ]]; then
      upward+="$file:$line: includes $path, but $own does not stand on $first"$'\n'
    fi
  elif [ "$quote" = '"' ]; then
    upward+="$file:$line: $path is in no layer"$'\n'
  fi
}

# The layer of every file under src/, by its folder.
declare -A layer_of=()
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  if [ -L "$file" ]; then
    upward+="$file: a link, which can bring any file into a layer"$'\n'
  elif [ "${file##*/}" = CMakeLists.txt ] || [ "$file" = "$layer_file" ]; then
    continue
  elif [ "$file" = src/main.cc ]; then
    layer_of[$file]=main.cc
  elif [ -n "${layer_of_folder[$folder]+is}" ] && [ "$folder" != "${file#src/}" ]; then
    layer_of[$file]=${layer_of_folder[$folder]}
  else
    upward+="$file: in no layer"$'\n'
  fi
done < <(find src \( -type f -o -type l \) -print0 | sort -z)

while IFS=: read -r file line text; do
  own=${layer_of[$file]:-}
  if [ -n "$own" ] && [ "$own" != "$system_layer" ]; then
    platform+="$file:$line: $text"$'\n'
  fi
done < <(grep -arnE "$platform_calls" src)

# Directive lines, with their /* */ comments taken out and %: read as #.
while IFS=: read -r file line text; do
  own=${layer_of[$file]:-}
  [ -n "$own" ] || continue
  if [[ $text =~ $readable_include ]]; then
    check_include "$file" "$line" "$own" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
  elif [[ $text =~ $include_line ]]; then
    upward+="$file:$line: an include this check cannot read: $text"$'\n'
  fi
done < <(grep -arnE '^[[:space:]]*(#|%:)' src |
  sed -E 's,/\*([^*]|\*+[^*/])*\*+/, ,g; s,^([^:]*:[0-9]+:)[[:space:]]*%:,\1#,')

failed=0
if [ -n "$platform" ]; then
  echo "Only the $system_layer layer (src/${system_folders// /, src/}) may use the terminal, clock, files or process:"
  printf '%s' "$platform" | sort -t: -k1,1 -k2,2n
  failed=1
fi
if [ -n "$upward" ]; then
  echo "A layer includes only its own headers and those of the layers it stands on:"
  for own in "${layers[@]}" main.cc; do
    printf '  %-8s on %s\n' "$own" "${stands_on[$own]:-no layer}"
  done
  printf '%s' "$upward" | sort -t: -k1,1 -k2,2n
  failed=1
fi

[ $failed -eq 0 ] || exit 1
order=$(IFS='<'; echo "${layers[*]}")
echo "layering: only the $system_layer layer (src/${system_folders// /, src/}) talks to the platform;" \
  "includes run one way:" \
  "${order//</ < } < main.cc"
