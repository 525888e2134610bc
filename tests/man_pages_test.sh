#!/usr/bin/env bash
# The manual pages render without a single warning.
set -euo pipefail
status=0
for page in "$1"/*.1; do
  warnings=$(groff -ww -z -t -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff: $page: $warnings"; status=1; }
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint -W warning "$page" 2>&1) || true
    [ -z "$warnings" ] || { echo "mandoc: $warnings"; status=1; }
  fi
done
exit $status
