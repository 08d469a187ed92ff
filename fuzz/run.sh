#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD_DIR.
#   run.sh BUILD_DIR corpus    each target once over every input of its seed
#                              corpus (fuzz/corpus/<target>), as make test does
#   run.sh BUILD_DIR SECONDS   each target fuzzing for SECONDS, all at once;
#                              new inputs go to BUILD_DIR/work/<target>, faults
#                              to BUILD_DIR/faults/, the logs to BUILD_DIR/logs/
set -euo pipefail

build=$1
what=${2:-corpus}
here=$(cd "$(dirname "$0")" && pwd)
targets=(reader unix_reader unix_decoder reflow input_field editor)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

over_corpus() {
  local passed=0 failed=0
  for t in "${targets[@]}"; do
    local inputs=("$here/corpus/$t"/*)
    if "$build/${t}_fuzz" "${inputs[@]}" >"$build/logs/$t-corpus.log" 2>&1; then
      echo "$t: ${#inputs[@]} inputs passed"
      passed=$((passed + 1))
    else
      echo "$t: FAILED (see $build/logs/$t-corpus.log)"
      tail -n 30 "$build/logs/$t-corpus.log"
      failed=$((failed + 1))
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The log's last "Done N runs in S second(s)" line, or the fault it found.
summary() {
  local t=$1
  local log="$build/logs/$t.log"
  local done
  done=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)
  if [ -n "$done" ]; then
    echo "$t: $done, corpus $(ls "$build/work/$t" | wc -l) inputs, no fault"
  else
    echo "$t: FAULT after $(grep -cE '^#[0-9]+' "$log" || true) status lines:"
    grep -E 'FUZZ FAULT|ERROR|SUMMARY|Test unit written' "$log" | head -n 8
  fi
}

for_seconds() {
  local seconds=$1 pids=() failed=0
  mkdir -p "$build/faults"
  # The editor saves and loads files: it works in a scratch folder of its own.
  local scratch
  scratch=$(mktemp -d)
  for t in "${targets[@]}"; do
    mkdir -p "$build/work/$t"
    (cd "$scratch" && exec "$build/${t}_fuzz" "$build/work/$t" "$here/corpus/$t" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$build/faults/$t-") >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || failed=1
    summary "${targets[$i]}"
  done
  rm -rf "$scratch"
  return $failed
}

build=$(cd "$build" && pwd)
mkdir -p "$build/logs"
if [ "$what" = corpus ]; then over_corpus; else for_seconds "$what"; fi
