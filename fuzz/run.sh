#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds, starting from its corpus in fuzz/corpus.
#   bash fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/ensure-packages.sh cmake clang libclang-rt-14-dev libisal-dev zlib1g-dev

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGIONTOOLS_FUZZ=ON \
  -DREGIONTOOLS_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in reader integer command_line decorated_writer file_writers gzip_reader; do
  # New inputs go to a scratch copy, so the corpus in the repository stays small.
  cp -r "fuzz/corpus/$target" "$work/$target"
  log="$work/$target.log"
  if "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$target-" "$work/$target" >"$log" 2>&1; then
    runs=$(grep -oE 'Done [0-9]+ runs' "$log" | grep -oE '[0-9]+')
    echo "$target: $runs executions in ${seconds} s, no failure"
  else
    status=1
    echo "$target: FAILED" >&2
    tail -n 40 "$log" >&2
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] && { mkdir -p fuzz/crashes; cp "$artifact" fuzz/crashes/; echo "input kept in fuzz/crashes/$(basename "$artifact")" >&2; }
    done
  fi
done
exit $status
