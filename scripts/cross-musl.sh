#!/usr/bin/env bash
# Builds the programs (those programs.txt lists) for musl Linux (x86_64-linux-musl) with Zig's
# C++ compiler and Linux's platform source, inflating with zlib: every source compiled against
# musl's headers, linked statically against musl, zlib from Debian's static library (plain C
# that needs nothing of glibc's). Then the musl programs run here on the sample file and give
# the outputs of the programs built in BUILD (the usual build), byte for byte.
#   bash scripts/cross-musl.sh OUTDIR [BUILD]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [BUILD]" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
reference=${2:-build}
cd "$(dirname "$0")/.."
source scripts/zig.sh
scripts/ensure-packages.sh cmake make zlib1g-dev

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
mapfile -t programs < <(awk '/^[^#]/ {print $1}' programs.txt)
target=x86_64-linux-musl
build=build-cross/$target
libz=$(find /usr/lib /usr/lib64 -name libz.a -print -quit 2>/dev/null)
[ -n "$libz" ] || { echo "no libz.a (Debian: zlib1g-dev)" >&2; exit 1; }
# zlib's headers alone in a folder of their own: no header of glibc's may come in.
mkdir -p "$build/zlib"
cp /usr/include/zlib.h /usr/include/zconf.h "$build/zlib/"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/zig-toolchain.cmake" \
  -DZIG="$ZIG" -DZIG_TARGET="$target" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DREGIONTOOLS_INFLATER=zlib -DZLIB_INCLUDE_DIR="$PWD/$build/zlib" -DZLIB_LIBRARY="$libz" \
  >/dev/null
cmake --build "$build" -j"$jobs" --target "${programs[@]}"
mkdir -p "$out/$target"
cp "${programs[@]/#/$build/}" "$out/$target/"

# Run on the sample file, plain and compressed, beside the usual build's programs.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for side in musl reference; do
  mkdir "$scratch/$side"
  cp examples/annotations.bed "$scratch/$side/a.bed"
  gzip -c examples/annotations.bed >"$scratch/$side/b.bed.gz"
done
for program in "${programs[@]}"; do
  for input in a.bed b.bed.gz; do
    "$out/$target/$program" "$scratch/musl/$input"
    "$reference/$program" "$scratch/reference/$input"
  done
done
diff -r "$scratch/reference" "$scratch/musl"
echo "$target: ${programs[*]} built, linked and run; their outputs are the usual build's"
