#!/usr/bin/env bash
# The long soak under Wine: builds the x86_64 tree, then runs the reliability driver's soak
# with many cycles in one run of the real manager (each cycle: a fullscreen request, a switch
# away and back, a windowed request) and prints the manager's handle count and memory.
#
#   scripts/soak.sh [CYCLES]     (default 160: 320 requests, 160 switches away, 160 back)
#
# After scripts/install-deps.sh. 160 cycles take about 7 minutes; not part of ctest. Runs in a
# Wine state folder of its own, so that ctest's Wine tests never wait for it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=lib.sh
source scripts/lib.sh
build=$root/build/mingw-x86_64
cycles=${1:-160}

tolvera_build mingw-x86_64 tolvera_wine_reliability

TOLVERA_SOAK_CYCLES=$cycles TOLVERA_WINE_TIMEOUT=$((120 + cycles * 10)) \
    TOLVERA_WINE_DIR=$build/soak-wine \
    tests/wine/fixture/wine-run.sh "$build/tests/wine/reliability/tolvera_wine_reliability.exe" \
    --manager="$build/src/win32/TolveraManager.exe" \
    --standin="$build/tests/wine/tolvera_standin.exe" \
    --fake-manager="$build/tests/wine/fakeddraw/TolveraManager.exe" \
    --gtest_filter='SoakTest.*'
