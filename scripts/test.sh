#!/usr/bin/env bash
# Builds both programs and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libgtest-dev libisal-dev zlib1g-dev groff-base dpkg-dev time strace

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
# BUILD_TESTING=ON: build/ may have been configured without tests by hand.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
