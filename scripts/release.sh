#!/usr/bin/env bash
# Makes the source release of the committed tree, HEAD: regiontools-VERSION.tar.gz (every file
# under regiontools-VERSION/) and regiontools-VERSION.tar.gz.sha256, in OUTPUT_FOLDER (by
# default the current folder). VERSION is the one project() gives in HEAD's CMakeLists.txt.
# Uncommitted changes are not in the release.
#   bash scripts/release.sh [OUTPUT_FOLDER]
set -euo pipefail
out=${1:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."

version=$(git show HEAD:CMakeLists.txt |
  sed -n 's/^project(regiontools VERSION \([0-9][0-9.]*\)[ )].*/\1/p')
[ -n "$version" ] || { echo "no version in project() of HEAD:CMakeLists.txt" >&2; exit 1; }
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "uncommitted changes are left out of the release" >&2

name=regiontools-$version
# git archive compresses with gzip -n and dates every file by the commit: the same commit
# gives the same bytes.
git archive --format=tar.gz --prefix="$name/" -o "$out/$name.tar.gz" HEAD
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$out/$name.tar.gz"
cat "$out/$name.tar.gz.sha256"
