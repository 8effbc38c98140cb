#!/usr/bin/env bash
# Installs what Kirlo's build, tests and benchmark need from Debian 12's packages.
# Installs only what is missing; needs root (or sudo) when something is.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils xdotool imagemagick
  fonts-ipafont-gothic
  clang-14 libclang-rt-14-dev clang-format-14
  python3
  g++-mingw-w64-x86-64 mingw-w64-tools googletest wine wine64 locales
)
if [ "${KIRLO_WITH_OPENCV:-0}" = 1 ]; then packages+=(libopencv-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
