#!/usr/bin/env bash
# Installs, from Debian's archive by name, everything the build, the tests and the main job
# need, then sets up the emulated 32-bit Wine that the i686 manager's tests run under
# (scripts/install-wine-i386.sh: into build/wine-i386, without touching the system's Wine or
# dpkg's architectures) and Debian 13's Wine 10 beside the system's Wine 8, which the x86_64
# Wine groups run under again (scripts/install-wine10.sh: into build/wine10). Safe to run again:
# it does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine wine64 xvfb x11-utils xauth imagemagick
    strace gcc
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: everything is installed"
else
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "install-deps: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi
scripts/install-wine-i386.sh
scripts/install-wine10.sh
