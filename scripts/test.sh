#!/usr/bin/env bash
# Builds both programs and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libgtest-dev libisal-dev zlib1g-dev groff-base dpkg-dev time strace

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
# BUILD_TESTING=ON: the first command of the README may have configured build/ without tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
