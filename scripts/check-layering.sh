#!/usr/bin/env bash
# Only src/console may talk to the terminal, the clock, the file system and
# the process. Lists any other source file that reaches for them.
set -u
cd "$(dirname "$0")/.."
hits=$(grep -rnE '#include <(unistd\.h|fcntl\.h|termios\.h|n?curses\.h|term\.h|signal\.h|csignal|sys/[a-z_]+\.h|cstdio|stdio\.h|fstream|iostream|chrono|ctime|thread|filesystem)>|std::exit|\b_?exit\(|\bfopen\(|getenv' \
  src --include='*.cc' --include='*.h' | grep -v '^src/console/')
if [ -n "$hits" ]; then
  echo "Only src/console may use the terminal, clock, files or process:"
  echo "$hits"
  exit 1
fi
echo "layering: only src/console talks to the platform"
