#!/usr/bin/env bash
# `cmake --install` puts both programs and their compressed manual pages under the prefix, and
# nothing else; the tarball built by CPack holds exactly them, in one folder; the Debian
# package holds them too, with its copyright and changelogs, every folder 0755; lintian, where
# it is installed, finds no error and no warning in it. Unpacked into a scratch folder, the
# programs of each run and give the installed ones' outputs. The version checked everywhere is
# the one project() gives, read from CPack's configuration; the date of the manual pages and of
# the Debian changelog is the one CHANGELOG.md's heading of the version gives. The programs and
# their outputs are those programs.txt lists. Without cpack on PATH, the packages are skipped
# (status 77); without dpkg-deb, the Debian package is.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)  # absolute: the packaging below runs in another folder
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t programs < <(awk '/^[^#]/ {print $1}' "$source/programs.txt")
outputs=$(awk '/^[^#]/ {n += NF - 1} END {print n}' "$source/programs.txt")
# Each program's installed file and manual page under PREFIX, with LEAD before each line.
installed_files() {  # installed_files PREFIX [LEAD]
  for program in "${programs[@]}"; do
    echo "${2-}$1/bin/$program"
    echo "${2-}$1/share/man/man1/$program.1.gz"
  done | LC_ALL=C sort
}

setting() { sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p" "$build/CPackConfig.cmake"; }
version=$(setting CPACK_PACKAGE_VERSION)
release=$(setting CPACK_DEBIAN_PACKAGE_RELEASE)
[ -n "$version" ] && [ -n "$release" ] || { echo "no version in $build/CPackConfig.cmake"; exit 1; }

# The release date is the one CHANGELOG.md's heading of the version gives: "## VERSION (DATE)",
# or "## VERSION (DATE, unreleased)" before the release.
heading=$(grep -F "## $version (" "$source/CHANGELOG.md" | head -n 1)
date=$(sed -n 's/^## [0-9.]* (\([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)\(, unreleased\)\{0,1\})$/\1/p' <<<"$heading")
[ -n "$date" ] || { echo "CHANGELOG.md: no dated heading for $version: \"$heading\""; exit 1; }
case $heading in
  *unreleased*) distribution=UNRELEASED ;;
  *) distribution=unstable ;;
esac

# Checks that the programs and manual pages under ROOT carry the version and the date.
check_version() {
  for program in "${programs[@]}"; do
    [ "$("$1/bin/$program" --version)" = "$version" ] || { echo "$1/bin/$program --version"; exit 1; }
    gzip -dc "$1/share/man/man1/$program.1.gz" | grep -q "^\.TH [A-Z]* 1 $date \"regiontools $version\"" ||
      { echo "$1/share/man/man1/$program.1.gz: not version $version of $date"; exit 1; }
  done
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . ! -type d | LC_ALL=C sort)
expected=$(installed_files .)
[ "$installed" = "$expected" ] || { printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"; exit 1; }
check_version "$scratch/prefix"

# The programs under ROOT/bin give the installed ones' outputs on the sample file.
check_runs() {
  rm -rf "$scratch/run" "$scratch/expected"
  mkdir "$scratch/run" "$scratch/expected"
  cp "$source/examples/annotations.bed" "$scratch/run/"
  cp "$source/examples/annotations.bed" "$scratch/expected/"
  for program in "${programs[@]}"; do
    "$1/bin/$program" "$scratch/run/annotations.bed"
    "$scratch/prefix/bin/$program" "$scratch/expected/annotations.bed"
  done
  diff -r "$scratch/expected" "$scratch/run"
  [ "$(ls "$scratch/run" | wc -l)" -eq $((outputs + 1)) ] ||
    { echo "expected the input and $outputs outputs"; ls "$scratch/run"; exit 1; }
}

command -v cpack >/dev/null || { echo "cpack not found on PATH: no package is built"; exit 77; }
(cd "$scratch" && cpack -G TGZ -B "$scratch/tarball" --config "$build/CPackConfig.cmake" >/dev/null)
tarball=$(ls "$scratch"/tarball/regiontools-"$version"-*.tar.gz)
top=$(basename "$tarball" .tar.gz)
contents=$(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)
expected=$(installed_files "$top")
[ "$contents" = "$expected" ] || { printf 'tarball:\n%s\nexpected:\n%s\n' "$contents" "$expected"; exit 1; }
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
check_version "$scratch/unpacked/$top"
check_runs "$scratch/unpacked/$top"

command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found on PATH: the Debian package is not built"; exit 0; }
(cd "$scratch" && cpack -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$scratch"/package/regiontools_"$version-$release"_*.deb)
[ "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: regiontools\nVersion: %s' "$version-$release")" ] ||
  { echo "unexpected package fields"; dpkg-deb -f "$deb"; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort -k 3)
expected=$({
  printf 'drwxr-xr-x root/root %s\n' ./usr/ ./usr/bin/ ./usr/share/ ./usr/share/doc/ \
    ./usr/share/doc/regiontools/ ./usr/share/lintian/ ./usr/share/lintian/overrides/ \
    ./usr/share/man/ ./usr/share/man/man1/
  printf -- '-rw-r--r-- root/root %s\n' ./usr/share/doc/regiontools/changelog.Debian.gz \
    ./usr/share/doc/regiontools/changelog.gz ./usr/share/doc/regiontools/copyright \
    ./usr/share/lintian/overrides/regiontools
  for program in "${programs[@]}"; do
    echo "-rwxr-xr-x root/root ./usr/bin/$program"
    echo "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
  done
} | LC_ALL=C sort -k 3)
[ "$contents" = "$expected" ] || { printf 'package:\n%s\nexpected:\n%s\n' "$contents" "$expected"; exit 1; }

if command -v lintian >/dev/null; then
  # Tags are lines "E: ...", "W: ...", "I: ..."; only information may be there.
  lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 &&
    ! grep -q '^[EW]: ' "$scratch/lintian" ||
    { echo "lintian:"; cat "$scratch/lintian"; exit 1; }
else
  echo "lintian not found on PATH: the package is not checked by it"
fi

dpkg-deb -x "$deb" "$scratch/root"
check_version "$scratch/root/usr"
# The Debian changelog: the version, the distribution, and the same day.
changelog=$(gzip -dc "$scratch/root/usr/share/doc/regiontools/changelog.Debian.gz")
[ "$(head -n 1 <<<"$changelog")" = "regiontools ($version-$release) $distribution; urgency=medium" ] ||
  { echo "changelog.Debian: first line:"; head -n 1 <<<"$changelog"; exit 1; }
trailer_date=$(sed -n 's/^ -- .*>  //p' <<<"$changelog")
[ "$(LC_ALL=C date -u -d "$date" '+%a, %d %b %Y 00:00:00 +0000')" = "$trailer_date" ] ||
  { echo "changelog.Debian: dated \"$trailer_date\", not $date"; exit 1; }

check_runs "$scratch/root/usr"
