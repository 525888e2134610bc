# Cross-compiling with Zig's C++ compiler, which brings the C library of each target (libSystem's
# link stubs and headers for macOS, musl for Linux) and builds libc++ for it:
#   cmake -S . -B BUILD -DCMAKE_TOOLCHAIN_FILE=cmake/zig-toolchain.cmake \
#     -DZIG=/path/to/zig -DZIG_TARGET=aarch64-macos
# ZIG_TARGET is Zig's name of the target: x86_64-macos, aarch64-macos, x86_64-linux-musl, ...
# scripts/cross-macos.sh and scripts/cross-musl.sh use it. Libraries beyond the C library are
# given by path (ZLIB_INCLUDE_DIR, ZLIB_LIBRARY): nothing of the build machine is looked for.

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG ZIG_TARGET)
if(NOT ZIG OR NOT ZIG_TARGET)
  message(FATAL_ERROR "zig-toolchain.cmake needs -DZIG=PATH and -DZIG_TARGET=TARGET")
endif()

if(ZIG_TARGET MATCHES "-macos")
  set(CMAKE_SYSTEM_NAME Darwin)
elseif(ZIG_TARGET MATCHES "-linux")
  set(CMAKE_SYSTEM_NAME Linux)
else()
  message(FATAL_ERROR "zig-toolchain.cmake: no system known for ${ZIG_TARGET}")
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${ZIG_TARGET}")
# Zig's linker refuses the -Wl,-v with which CMake asks a compiler's ABI, so that check fails;
# what it would find, the pointer size, is known.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|aarch64)$")
  set(CMAKE_SIZEOF_VOID_P 8)
endif()

# The compiler is Zig with its first arguments.
set(CMAKE_C_COMPILER "${ZIG}" cc -target ${ZIG_TARGET})
set(CMAKE_CXX_COMPILER "${ZIG}" c++ -target ${ZIG_TARGET})
# ar and ranlib are Zig's too, through two small scripts, as CMake takes one program for each.
foreach(tool ar ranlib)
  set(script "${CMAKE_BINARY_DIR}/zig-tools/${tool}")
  if(NOT EXISTS "${script}")
    file(WRITE "${script}" "#!/bin/sh\nexec '${ZIG}' ${tool} \"$@\"\n")
    file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  string(TOUPPER "${tool}" name)
  set(CMAKE_${name} "${script}" CACHE FILEPATH "" FORCE)
endforeach()

# Nothing of the build machine: libraries and headers are looked for in Zig's own folders only.
get_filename_component(zig_home "${ZIG}" DIRECTORY)
set(CMAKE_FIND_ROOT_PATH "${zig_home}/lib/libc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
