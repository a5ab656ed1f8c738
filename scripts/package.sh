#!/usr/bin/env bash
# Builds the i686 and x86_64 trees and writes the integrators' package,
# build/package/TolveraManager-<version>-win32.zip: the i686 manager and workbench, README.txt
# and SHA256SUMS. The i686 tree's build makes the package (target tolvera_package), and its
# check (ctest build.package) reads it back before this script names it.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib.sh
source scripts/lib.sh

scripts/install-deps.sh
# Both trees, so that the x86_64 programs, the ones that run under Wine here, carry the
# package's version too.
for preset in mingw-x86_64 mingw-i686; do
    echo "=== $preset: configure and build"
    tolvera_build "$preset"
done
cmake --build --preset mingw-i686 --target tolvera_package
ctest --preset mingw-i686 -R '^build\.package$'
echo "package: $(ls build/package/TolveraManager-*-win32.zip)"
