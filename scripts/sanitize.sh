#!/usr/bin/env bash
# Builds everything with sanitizers in a build folder of their own and runs the whole test
# suite there: AddressSanitizer and UndefinedBehaviorSanitizer by default, ThreadSanitizer with
# "thread" (the programs write their outputs on a second thread).
#   bash scripts/sanitize.sh [address,undefined | thread]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libgtest-dev libisal-dev zlib1g-dev

sanitizers=${1:-address,undefined}
build=build-sanitize
[ "$sanitizers" = thread ] && build=build-tsan
# A data race fails the program, and so the test that ran it.
export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DREGIONTOOLS_SANITIZE="$sanitizers" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
