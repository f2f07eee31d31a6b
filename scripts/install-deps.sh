#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Safe to run again: it does nothing once everything is there.
set -euo pipefail

# groff-base, man-db and desktop-file-utils check the manual pages and the
# desktop entry; dpkg-dev and file build the Debian package.
packages=(cmake ninja-build g++ make pkg-config libgtest-dev libpng-dev libtiff-dev qt6-base-dev fonts-dejavu-core gerbv
          groff-base man-db desktop-file-utils)
case "${1:-}" in
  --fuzz) packages=(clang libclang-rt-14-dev) ;;
  --package) packages=(dpkg-dev file) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
