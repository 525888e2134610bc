#!/usr/bin/env bash
# A distribution packager's build, as Debian's helpers make it: CMAKE_BUILD_TYPE=None with the
# flags of dpkg-buildflags (every hardening feature on), no tests, the shared C++ runtime, and
# BUILD_SHARED_LIBS=ON as some packagers pass it. Then:
#   - the build made the two programs and their two static libraries, nothing else (no
#     benchmark generator, no shared library);
#   - installed into a DESTDIR under umask 022, 002 and 077, it holds both programs and their
#     manual pages, nothing else, every folder 0755, the programs 0755, the pages 0644;
#   - hardening-check finds every hardening feature in both programs;
#   - the Debian package built under umask 022, 002 and 077 is the same: the same files with
#     the same modes and owners, the same bytes, the same control files;
#   - lintian finds no error and no warning in it.
#   bash scripts/packager-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libisal-dev dpkg-dev devscripts lintian

build=$PWD/build-packager
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake does not read CPPFLAGS: debhelper adds them to the compiler flags, and so does this.
export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)"
export LDFLAGS="$(flags LDFLAGS)"
echo "CXXFLAGS=$CXXFLAGS"
echo "LDFLAGS=$LDFLAGS"
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" \
  -DBUILD_TESTING=OFF -DREGIONTOOLS_STATIC_RUNTIME=OFF -DBUILD_SHARED_LIBS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

built=$(cd "$build" && find . -type f \( -perm -u+x -o -name '*.a' -o -name '*.so' -o -name '*.so.*' \) \
  ! -path '*/CMakeFiles/*' | sort)
echo "built:"
echo "$built"
expected='./libfrontend.a
./libtesselkit.a
./regionmark
./regionsift'
[ "$built" = "$expected" ] || { printf 'expected:\n%s\n' "$expected"; exit 1; }

# What is installed, with the permission bits of each file and folder.
expected='755 ./usr
755 ./usr/bin
755 ./usr/bin/regionmark
755 ./usr/bin/regionsift
755 ./usr/share
755 ./usr/share/man
755 ./usr/share/man/man1
644 ./usr/share/man/man1/regionmark.1.gz
644 ./usr/share/man/man1/regionsift.1.gz'
for mask in 022 002 077; do
  destdir="$scratch/destdir-$mask"
  (umask "$mask" && DESTDIR="$destdir" cmake --install "$build" >/dev/null)
  installed=$(cd "$destdir" && find . -mindepth 1 -exec stat -c '%a %n' {} + | sort -k 2)
  echo "installed into DESTDIR under umask $mask:"
  echo "$installed"
  [ "$installed" = "$expected" ] || { printf 'expected:\n%s\n' "$expected"; exit 1; }
done
destdir="$scratch/destdir-022"

# Every feature dpkg-buildflags turns on must be there; one this dpkg does not know (control
# flow protection, "branch", came with dpkg 1.22) is not asked for.
enabled=$(dpkg-buildflags --query-features hardening |
  awk '/^Feature:/ {feature = $2} /^Enabled: yes/ {print feature}')
unasked=()
for pair in pie:--nopie stackprotector:--nostackprotector fortify:--nofortify relro:--norelro \
  bindnow:--nobindnow branch:--nocfprotection; do
  grep -qx "${pair%%:*}" <<<"$enabled" || unasked+=("${pair#*:}")
done
echo "hardening-check ${unasked[*]}"
hardening-check "${unasked[@]}" "$destdir/usr/bin/regionsift" "$destdir/usr/bin/regionmark"

# The package's members as `dpkg-deb -c` lists them, without their times.
members() { dpkg-deb -c "$1" | awk '{print $1, $2, $3, $6}'; }
for mask in 022 002 077; do
  (umask "$mask" && cd "$scratch" &&
    cpack -G DEB -B "$scratch/package-$mask" --config "$build/CPackConfig.cmake" >"$scratch/cpack" 2>&1) ||
    { echo "cpack under umask $mask failed:"; cat "$scratch/cpack"; exit 1; }
  deb=$(ls "$scratch/package-$mask"/*.deb)
  members "$deb" >"$scratch/members-$mask"
  dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '{print $1, $2, $3, $6}' >>"$scratch/members-$mask"
  dpkg-deb -R "$deb" "$scratch/unpacked-$mask"
done
echo "the package, built under umask 022, 002 and 077:"
cat "$scratch/members-022"
for mask in 002 077; do
  diff -u "$scratch/members-022" "$scratch/members-$mask"
  diff -r "$scratch/unpacked-022" "$scratch/unpacked-$mask"
done
# Every folder of the package is 0755 (the same under every umask, as compared above).
if grep -v '^drwxr-xr-x ' "$scratch/members-022" | grep '^d'; then
  echo "folders of the package that are not 0755 (above)"
  exit 1
fi

lintian --fail-on error,warning "$(ls "$scratch"/package-077/*.deb)"
echo "packager check: passed"
