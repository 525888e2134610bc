#!/bin/bash
# conda-build runs this in the unpacked source; CMAKE_ARGS comes from conda's compilers.
set -euo pipefail
# shellcheck disable=SC2086
cmake -S . -B build ${CMAKE_ARGS:-} -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DREGIONTOOLS_INFLATER=isal
cmake --build build -j"${CPU_COUNT:-1}"
cmake --install build
