#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet. Where
# there is no dpkg (macOS, the BSDs, other distributions) it installs nothing: it names what
# the packages bring and goes on.
# Usage: scripts/ensure-packages.sh PACKAGE...
set -euo pipefail

if ! command -v dpkg-query >/dev/null; then
  echo "no dpkg here: nothing is installed; the Debian packages $* name what is needed" \
    "(see README.md for Homebrew and FreeBSD)" >&2
  exit 0
fi

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "missing packages: ${missing[*]} (run as root to install)" >&2; exit 1; }
  sudo="sudo"
fi
echo "installing: ${missing[*]}" >&2
# On a fresh machine another apt (unattended upgrades, say) may hold the lock for a while.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
