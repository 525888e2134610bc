#!/usr/bin/env bash
# A distribution packager's build, as Debian's helpers make it: CMAKE_BUILD_TYPE=None with the
# flags of dpkg-buildflags (every hardening feature on), no tests, the shared C++ runtime, and
# BUILD_SHARED_LIBS=ON as some packagers pass it. Then:
#   - the build made the programs (those programs.txt lists) and their two static libraries,
#     nothing else (no benchmark generator, no shared library);
#   - installed into a DESTDIR under umask 022, 002 and 077, it holds the programs and their
#     manual pages, nothing else, every folder 0755, the programs 0755, the pages 0644;
#   - hardening-check finds every hardening feature in every program;
#   - the Debian package built under umask 022, 002 and 077 is the same: the same files with
#     the same modes and owners, the same bytes, the same control files;
#   - lintian finds no error and no warning in it;
#   - scripts/release.sh, in a clone of HEAD, refuses to make the source tarball while
#     CHANGELOG.md does not date the version, and once it does, makes the same bytes under umask
#     022 and under umask 077 with git's tar.umask set to the user's: folders 0755, files 0644
#     or 0755 as git records them, owned by root, CI's script and git's settings left out.
#   bash scripts/packager-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libisal-dev dpkg-dev devscripts lintian

mapfile -t programs < <(awk '/^[^#]/ {print $1}' programs.txt)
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
expected=$(printf './%s\n' libfrontend.a libtesselkit.a "${programs[@]}" | sort)
[ "$built" = "$expected" ] || { printf 'expected:\n%s\n' "$expected"; exit 1; }

# What is installed, with the permission bits of each file and folder.
expected=$({
  printf '755 %s\n' ./usr ./usr/bin ./usr/share ./usr/share/man ./usr/share/man/man1
  printf '755 ./usr/bin/%s\n' "${programs[@]}"
  printf '644 ./usr/share/man/man1/%s.1.gz\n' "${programs[@]}"
} | sort -k 2)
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
hardening-check "${unasked[@]}" "${programs[@]/#/$destdir/usr/bin/}"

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
# The source tarball, from a clone of HEAD with CHANGELOG.md's heading of the version changed.
# From the unpacked release itself, which is no git checkout, there is nothing to clone.
if git rev-parse --git-dir >/dev/null 2>&1; then
  version=$(sed -n 's/^project(regiontools VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
  clone="$scratch/clone"
  git clone -q --no-hardlinks "$PWD" "$clone"
  commit_heading() {  # commit_heading TEXT: the version's heading in CHANGELOG.md becomes TEXT
    sed -i "s/^## $version\( (.*)\)\{0,1\}\$/$1/" "$clone/CHANGELOG.md"
    git -C "$clone" -c user.name=check -c user.email=check@example.invalid \
      commit -q --allow-empty -m "heading: $1" CHANGELOG.md
  }
  for heading in "## $version (unreleased)" "## $version (2026-12-18, unreleased)" "## $version"; do
    commit_heading "$heading"
    mkdir "$scratch/refused"
    if bash "$clone/scripts/release.sh" "$scratch/refused" 2>"$scratch/release-err"; then
      echo "scripts/release.sh made a tarball with the heading \"$heading\""
      exit 1
    fi
    grep -q "does not date version $version" "$scratch/release-err" ||
      { echo "scripts/release.sh failed otherwise:"; cat "$scratch/release-err"; exit 1; }
    [ -z "$(ls -A "$scratch/refused")" ] || { echo "scripts/release.sh left files when refusing"; exit 1; }
    rmdir "$scratch/refused"
  done
  commit_heading "## $version (2026-12-18)"
  (umask 022 && bash "$clone/scripts/release.sh" "$scratch/release-022" >/dev/null)
  (umask 077 && GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=tar.umask GIT_CONFIG_VALUE_0=user \
    bash "$clone/scripts/release.sh" "$scratch/release-077" >/dev/null)
  tarball=regiontools-$version.tar.gz
  cmp "$scratch/release-022/$tarball" "$scratch/release-077/$tarball"
  (cd "$scratch/release-077" && sha256sum --quiet -c "$tarball.sha256")
  # Every entry as "MODE OWNER NAME", against what git records in the commit.
  tar -tvzf "$scratch/release-077/$tarball" | awk '{print $1, $2, $6}' | sort -k 3 >"$scratch/entries"
  {
    git -C "$clone" ls-tree -r -t HEAD | awk -v top="regiontools-$version/" '
      $2 == "tree" {print "drwxr-xr-x root/root " top $4 "/"; next}
      $1 == "100755" {print "-rwxr-xr-x root/root " top $4; next}
      {print "-rw-r--r-- root/root " top $4}' |
      grep -v -e " regiontools-$version/\.ci/" -e " regiontools-$version/\.gitignore\$" \
        -e " regiontools-$version/\.gitattributes\$"
    echo "drwxr-xr-x root/root regiontools-$version/"
  } | sort -k 3 >"$scratch/expected-entries"
  diff -u "$scratch/expected-entries" "$scratch/entries"
  echo "source tarball: $(wc -l <"$scratch/entries") entries, the same bytes under umask 022 and 077"
else
  echo "not a git checkout: scripts/release.sh is not checked"
fi

# The Homebrew formula and the bioconda recipe.
bash scripts/recipe-check.sh

echo "packager check: passed"
