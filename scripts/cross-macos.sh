#!/usr/bin/env bash
# Cross-compiles and links the programs (those programs.txt lists) for macOS, on Intel
# (x86_64-macos) and on Apple silicon (aarch64-macos), with Zig's C++ compiler and the POSIX
# paths of platform/, inflating with zlib; then checks what came out: for each architecture,
# each OUTDIR/ARCH-macos/PROGRAM is a Mach-O executable of that architecture that loads only
# libSystem and libz.
# Nothing here can run them. Zig brings libSystem's link stubs and headers, zlib's header
# among them; cmake/macos/libz.tbd is the link stub of macOS's zlib.
#   bash scripts/cross-macos.sh OUTDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
source scripts/zig.sh
scripts/ensure-packages.sh cmake make python3

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
mapfile -t programs < <(awk '/^[^#]/ {print $1}' programs.txt)
zlib_headers=$("$ZIG" env | python3 -c 'import json, sys; print(json.load(sys.stdin)["lib_dir"])')/libc/include/any-macos-any
for target in x86_64-macos aarch64-macos; do
  build=build-cross/$target
  # zlib's header alone in a folder of its own, so that no other of the C library's headers
  # comes before libc++'s.
  mkdir -p "$build/zlib"
  cp "$zlib_headers/zlib.h" "$zlib_headers/zconf.h" "$build/zlib/"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/zig-toolchain.cmake" \
    -DZIG="$ZIG" -DZIG_TARGET="$target" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DREGIONTOOLS_INFLATER=zlib -DZLIB_INCLUDE_DIR="$PWD/$build/zlib" \
    -DZLIB_LIBRARY="$PWD/cmake/macos/libz.tbd" >/dev/null
  cmake --build "$build" -j"$jobs" --target "${programs[@]}"
  mkdir -p "$out/$target"
  cp "${programs[@]/#/$build/}" "$out/$target/"
done

# Each program: a Mach-O executable of its architecture whose libraries are libSystem and libz.
python3 - "$out" "${programs[@]}" <<'PYTHON'
import struct, sys
LOAD_DYLIB = {0xC, 0x80000018, 0x8000001F, 0x80000023}  # load, weak, re-export, upward
CPUS = {"x86_64-macos": 0x01000007, "aarch64-macos": 0x0100000C}
ALLOWED = {"/usr/lib/libSystem.B.dylib", "/usr/lib/libz.1.dylib"}
failed = False
for target, cpu in CPUS.items():
    for program in sys.argv[2:]:
        path = f"{sys.argv[1]}/{target}/{program}"
        data = open(path, "rb").read()
        magic, cputype, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data)
        libraries, at = [], 32
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<II", data, at)
            if cmd in LOAD_DYLIB:
                offset = struct.unpack_from("<I", data, at + 8)[0]
                libraries.append(data[at + offset : at + size].split(b"\0")[0].decode())
            at += size
        ok = magic == 0xFEEDFACF and cputype == cpu and filetype == 2 and set(libraries) <= ALLOWED
        print(f"{target}/{program}: {'Mach-O 64-bit executable' if ok else 'NOT AS EXPECTED'},"
              f" cpu {cputype:#x}, loads {', '.join(libraries)}")
        failed |= not ok
sys.exit(1 if failed else 0)
PYTHON
if command -v file >/dev/null; then (cd "$out" && file ${programs[@]/#/*-macos/}); fi
