#!/usr/bin/env bash
# The build of every system but Linux, made and tested on Linux: only the POSIX paths of
# platform/ (new files with hidden names, a pipe for wake-ups, rename checked first) and zlib
# in place of ISA-L, in a build folder of its own; then the whole test suite.
#   bash scripts/portable.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libgtest-dev zlib1g-dev groff-base dpkg-dev time strace

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
build=build-portable
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DREGIONTOOLS_PORTABLE=ON -DREGIONTOOLS_INFLATER=zlib >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
