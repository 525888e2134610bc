#!/usr/bin/env bash
# The manual pages, as configured into the build folder, render without a single warning and
# have every placeholder filled in.
#   man_pages_test.sh FOLDER
set -euo pipefail
command -v groff >/dev/null || { echo "groff not found on PATH: skipped"; exit 77; }
status=0
pages=("$1"/*.1)
[ -e "${pages[0]}" ] || { echo "no manual page in $1"; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(groff -ww -z -t -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff: $page: $warnings"; status=1; }
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint -W warning "$page" 2>&1) || true
    [ -z "$warnings" ] || { echo "mandoc: $warnings"; status=1; }
  fi
  if grep -n '@[A-Za-z_]*@' "$page"; then
    echo "$page: placeholder left"
    status=1
  fi
done
exit $status
