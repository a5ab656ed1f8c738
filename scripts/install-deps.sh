#!/usr/bin/env bash
# Installs, from Debian's archive by name, what the project needs:
#
#   scripts/install-deps.sh          everything: the three trees' builds, every test, the
#                                    benchmarks and the main job; then the emulated 32-bit Wine
#                                    that the i686 manager's tests run under
#                                    (scripts/install-wine-i386.sh: into build/wine-i386,
#                                    without touching the system's Wine or dpkg's architectures)
#                                    and Debian 13's Wine 10 beside the system's Wine 8, which
#                                    the x86_64 Wine groups run under again
#                                    (scripts/install-wine10.sh: into build/wine10)
#   scripts/install-deps.sh --base   only what the main job needs (scripts/demo.sh)
#
# Safe to run again: it does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

base=no
case ${1-} in
--base) base=yes ;;
'') ;;
*)
    echo "usage: scripts/install-deps.sh [--base]" >&2
    exit 2
    ;;
esac

# The main job: the x86_64 tree configured (the benchmarks' JSON library with it) and its
# manager and stand-in built, both run under Wine in Xvfb, the screen taken by ImageMagick.
packages=(
    cmake ninja-build nlohmann-json3-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb x11-utils xauth imagemagick
)
# The tests and the benchmarks: the host and i686 trees, GoogleTest (its source also for the
# Wine tests), the format check, the trace of the exact figures, the emulation's C helper.
if [ "$base" = no ]; then
    packages+=(
        g++ gcc clang-format
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        g++-mingw-w64-i686-posix binutils-mingw-w64-i686
        strace
    )
fi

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
[ "$base" = yes ] && exit 0
scripts/install-wine-i386.sh
scripts/install-wine10.sh
