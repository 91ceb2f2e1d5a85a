#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
    build-essential cmake pkg-config git patch
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpugixml-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev libfontconfig1-dev
    fonts-dejavu-core
)
if [ "${1:-}" = "--tests" ]; then
    packages+=(googletest libgtest-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev llvm-14 lame ninja-build)
fi
# Nothing to do when every package is installed already: refreshing the package lists alone takes
# minutes on a slow mirror.
installed=$(dpkg-query -W -f '${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | grep -c '^ii' || true)
if [ "$installed" -eq "${#packages[@]}" ]; then
    exit 0
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
