#!/usr/bin/env bash
# Makes sure this machine has what the build needs. As root it installs what
# is missing from Debian; otherwise it names the packages to install and stops.
# Usage: ensure-deps.sh [test|bench|fuzz|deb]...
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
want() {  # want PACKAGE [COMMAND]
  if [ $# -gt 1 ]; then have_cmd "$2" && return 0; fi
  have_pkg "$1" || need+=("$1")
}

want cmake cmake
want g++ g++
want make make
want pkg-config pkg-config
want libncurses-dev
for what in "$@"; do
  case "$what" in
    test) want libgtest-dev; want tmux tmux; want clang clang; want libclang-rt-14-dev
          want groff-base groff; want man-db man; want clang-format clang-format
          want libvterm-dev ;;
    bench) want libbenchmark-dev; want tmux tmux; want time /usr/bin/time; want vim vim; want nano nano;
           want hyperfine hyperfine; want python3 python3 ;;
    fuzz) want clang clang; want libclang-rt-14-dev ;;
    deb) want dpkg-dev dpkg-buildpackage; want debhelper dh; want lintian lintian; want fakeroot fakeroot
         want build-essential ;;
  esac
done

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && have_cmd apt-get; then
  echo "Installing missing packages: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${need[@]}"
else
  echo "Missing build dependencies; install them with: sudo apt-get install ${need[*]}" >&2
  exit 1
fi
