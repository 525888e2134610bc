#!/usr/bin/env bash
# Makes the source release of the committed tree, HEAD: regiontools-VERSION.tar.gz (every file
# under regiontools-VERSION/) and regiontools-VERSION.tar.gz.sha256, in OUTPUT_FOLDER (by
# default the current folder). VERSION is the one project() gives in HEAD's CMakeLists.txt, and
# HEAD's CHANGELOG.md must date it ("## VERSION (YYYY-MM-DD)", not "unreleased"), or nothing
# is made. Uncommitted changes are not in the release; nor are the files .gitattributes marks
# export-ignore (CI's script, git's own settings). Files are 0644, or 0755 where git records
# them executable, and folders 0755, whatever the umask and git's settings (tar.umask).
#   bash scripts/release.sh [OUTPUT_FOLDER]
set -euo pipefail
out=${1:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."

version=$(git show HEAD:CMakeLists.txt |
  sed -n 's/^project(regiontools VERSION \([0-9][0-9.]*\)[ )].*/\1/p')
[ -n "$version" ] || { echo "no version in project() of HEAD:CMakeLists.txt" >&2; exit 1; }
heading=$(git show HEAD:CHANGELOG.md | grep -F "## $version (" | head -n 1 || true)
grep -qx "## $version ([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\})" <<<"$heading" || {
  echo "CHANGELOG.md in HEAD does not date version $version: \"${heading:-no heading}\";" \
    "write \"## $version (YYYY-MM-DD)\" and commit it first" >&2
  exit 1
}
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "uncommitted changes are left out of the release" >&2

name=regiontools-$version
# git archive dates every file by the commit and gives it the owner root; tar.umask=0022 here
# sets the modes whoever runs it, and gzip -n leaves out the time: the same commit gives the
# same bytes (with the same gzip).
git -c tar.umask=0022 archive --format=tar --prefix="$name/" HEAD | gzip -9n >"$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$out/$name.tar.gz"
cat "$out/$name.tar.gz.sha256"
