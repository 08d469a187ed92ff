#!/usr/bin/env bash
# Makes docs/screen.png, the picture at the top of the README, from a real run:
# the editor in tmux at 80 x 25 on a short text. Every byte the editor writes
# is kept (pipe-pane) and read by libvterm, a terminal emulator, whose cells
# vterm_cells prints for screenshot_render.py to draw; tmux's own view of the
# screen must agree with them. Run it again whenever the screen changes.
# Usage: scripts/screenshot.sh [BINARY]   (default: build/src/murvane, built
# with the tests when missing)
# Needs: tmux, libvterm-dev, python3-pil and fonts-dejavu-core (apt-get
# install tmux libvterm-dev python3-pil fonts-dejavu-core).
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v tmux >/dev/null || missing+=(tmux)
pkg-config --exists vterm 2>/dev/null || missing+=(libvterm-dev)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || missing+=(fonts-dejavu-core)
if [ ${#missing[@]} -gt 0 ]; then
  echo "screenshot.sh needs: apt-get install ${missing[*]}" >&2
  exit 1
fi

# vterm_cells is one of the test programs.
cmake -S . -B build -DMURVANE_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target vterm_cells $([ -n "${1:-}" ] || echo murvane) >/dev/null
binary=$(realpath "${1:-build/src/murvane}")

work=$(mktemp -d)
socket=murvane-screenshot-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The sample text: long paragraphs that wrap, blanks, empty paragraphs, and
# short ones. CR LF line ends, as the editor writes them.
printf '%s\r\n' \
  "MURVANE wraps every paragraph between the left and the right margin while you type. When a word no longer fits at the end of a line, it moves on to the next line; delete a few characters and the words come back up again." \
  "" \
  "Blanks show as small dots and the end of each paragraph as a pilcrow sign, so you always see where a paragraph ends, and where two blanks  stand side by side." \
  "" \
  "F2 saves the text, one paragraph per line. F3 loads another file. F5 and F6 set the margins and wrap the whole text again. F7 searches from the cursor line down." \
  "" \
  "Things to take along:" \
  "a notebook" \
  "two pencils" \
  >"$work/notes.txt"

# The editor starts once its bytes are kept, so that the file holds them all.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s shot \
  "cd '$work' && while [ ! -e go ]; do sleep 0.05; done && exec env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 '$binary' notes.txt"
tmux -L "$socket" set-option -t shot status off >/dev/null
tmux -L "$socket" pipe-pane -t shot "cat >'$work/screen.bytes'"
touch "$work/go"

capture() { tmux -L "$socket" capture-pane -p -N -t shot; }
wait_for() {  # wait_for TEXT: until the pane shows TEXT, at most five seconds
  for _ in $(seq 50); do
    capture | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "screenshot.sh: the editor never showed '$1'; the pane holds:" >&2
  tmux -L "$socket" capture-pane -p -t shot >&2
  exit 1
}

# The editor drops keys typed ahead, as its keyboard always did, so each key
# goes alone, once the one before it has been handled.
key() { tmux -L "$socket" send-keys -t shot "$@"; sleep 0.15; }
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do key -l "${1:i:1}"; done
}

wait_for "F7 Search"
# Some typing at work: go to the last paragraph and add a line to it.
for _ in $(seq 15); do key Down; done
key End
key Enter
type_text "and a map"
wait_for "and·a·map¶"
sleep 0.3

mkdir -p docs
build/tests/vterm_cells "$work/screen.bytes" >"$work/cells.json"
capture >"$work/screen.txt"
/usr/bin/python3 scripts/screenshot_render.py "$work/cells.json" docs/screen.png \
  --same-as "$work/screen.txt"

# Leave without saving: ESC, and Y to the question about the changed text.
key Escape
key y
echo "Wrote docs/screen.png"
