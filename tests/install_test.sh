#!/usr/bin/env bash
# `cmake --install` puts both programs and their manual pages under the prefix, and the Debian
# package built by CPack holds them too: unpacked into a scratch folder, its programs run.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)  # absolute: the packaging below runs in another folder
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/regionsift bin/regionmark share/man/man1/regionsift.1 share/man/man1/regionmark.1; do
  [ -e "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

(cd "$scratch" && cpack -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$scratch"/package/regiontools_0.0.1_*.deb)
[ "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: regiontools\nVersion: 0.0.1')" ] ||
  { echo "unexpected package fields"; dpkg-deb -f "$deb"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
for page in regionsift regionmark; do
  [ -e "$scratch/root/usr/share/man/man1/$page.1" ] || { echo "no manual page $page.1 in the package"; exit 1; }
done

mkdir "$scratch/run" "$scratch/expected"
cp "$source/examples/annotations.bed" "$scratch/run/"
cp "$source/examples/annotations.bed" "$scratch/expected/"
for program in regionsift regionmark; do
  [ "$("$scratch/root/usr/bin/$program" --version)" = "0.0.1" ] || { echo "$program --version"; exit 1; }
  "$scratch/root/usr/bin/$program" "$scratch/run/annotations.bed"
  "$scratch/prefix/bin/$program" "$scratch/expected/annotations.bed"
done
diff -r "$scratch/expected" "$scratch/run"
[ "$(ls "$scratch/run" | wc -l)" -eq 8 ] || { echo "expected seven outputs"; ls "$scratch/run"; exit 1; }
