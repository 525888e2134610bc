#!/usr/bin/env bash
# A distribution packager's build, as Debian's helpers make it: CMAKE_BUILD_TYPE=None with the
# flags of dpkg-buildflags (every hardening feature on), no tests, the shared C++ runtime.
# Then:
#   - installed into a DESTDIR, it holds both programs and their manual pages, nothing else;
#   - hardening-check finds every hardening feature in both programs;
#   - the Debian package built under umask 022 and under umask 002 is the same: the same
#     files with the same modes and owners, the same bytes, the same control files;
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
  -DBUILD_TESTING=OFF -DREGIONTOOLS_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

destdir="$scratch/destdir"
DESTDIR="$destdir" cmake --install "$build" >/dev/null
installed=$(cd "$destdir" && find . ! -type d | sort)
echo "installed into DESTDIR:"
echo "$installed"
expected='./usr/bin/regionmark
./usr/bin/regionsift
./usr/share/man/man1/regionmark.1.gz
./usr/share/man/man1/regionsift.1.gz'
[ "$installed" = "$expected" ] || { printf 'expected:\n%s\n' "$expected"; exit 1; }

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
for mask in 022 002; do
  (umask "$mask" && cd "$scratch" &&
    cpack -G DEB -B "$scratch/package-$mask" --config "$build/CPackConfig.cmake" >"$scratch/cpack" 2>&1) ||
    { echo "cpack under umask $mask failed:"; cat "$scratch/cpack"; exit 1; }
  deb=$(ls "$scratch/package-$mask"/*.deb)
  members "$deb" >"$scratch/members-$mask"
  dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '{print $1, $2, $3, $6}' >>"$scratch/members-$mask"
  dpkg-deb -R "$deb" "$scratch/unpacked-$mask"
done
echo "the package, built under umask 022 and 002:"
cat "$scratch/members-022"
diff -u "$scratch/members-022" "$scratch/members-002"
diff -r "$scratch/unpacked-022" "$scratch/unpacked-002"

lintian --fail-on error,warning "$(ls "$scratch"/package-022/*.deb)"
echo "packager check: passed"
