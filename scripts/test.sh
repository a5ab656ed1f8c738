#!/usr/bin/env bash
# Installs what is needed, builds the host, i686 and x86_64 trees, and runs every test:
# the host tests, the checks of both Windows builds, and the end-to-end tests under Wine, for
# the x86_64 manager and (wine.i686.*, under the emulated 32-bit Wine) the shipped i686 one.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib.sh
source scripts/lib.sh

scripts/install-deps.sh || exit 1

# "passed failed skipped" from ctest's JUnit file. As in ctest's own count, a test skipped on
# purpose counts as passed; one that did not run for another reason (its program missing, say)
# as failed. A Wine group is one ctest test of many GoogleTest cases: the cases it skipped as
# known under emulation (its output's "[  SKIPPED ] N tests, listed below") are counted as
# skipped, each with its reason in the test's output.
count_junit() {
    [ -s "$1" ] || return 1
    awk '
        /<testcase / {
            status = ""
            if (match($0, /status="[a-z]+"/)) status = substr($0, RSTART + 8, RLENGTH - 9)
            if (status == "run") passed++
            else if (status == "fail") failed++
            else pending = 1
        }
        /^\[  SKIPPED \] [0-9]+ tests?, listed below:/ { skipped += $4 }
        /<skipped message="(SKIP_|Disabled)/ { if (pending) passed++; pending = 0 }
        /<\/testcase>/ { if (pending) failed++; pending = 0 }
        END { print passed + 0, failed + 0, skipped + 0 }
    ' "$1"
}

passed=0
failed=0
skipped=0
status=0
for preset in host mingw-i686 mingw-x86_64; do
    echo "=== $preset: configure and build"
    if ! tolvera_build "$preset"; then
        echo "=== $preset: build failed"
        status=1
        failed=$((failed + 1))
        continue
    fi
    echo "=== $preset: tests"
    junit=$(mktemp)
    # The whole output of every test goes into the file, for the skipped cases' count.
    ctest --preset "$preset" --output-junit "$junit" --test-output-size-passed 4000000 \
        --test-output-size-failed 4000000 "$@" || status=1
    if counts=$(count_junit "$junit"); then
        read -r run bad known <<<"$counts"
        passed=$((passed + run))
        failed=$((failed + bad))
        skipped=$((skipped + known))
    else
        echo "=== $preset: ctest wrote no results"
        failed=$((failed + 1))
        status=1
    fi
    rm -f "$junit"
done
# The benchmarks in their quick mode: they prove the suite runs and prints; no time fails it.
echo "=== benchmarks: smoke run"
if scripts/bench.sh --smoke; then
    passed=$((passed + 1))
else
    echo "=== benchmarks: the smoke run failed"
    failed=$((failed + 1))
    status=1
fi

echo "all trees: $passed passed, $failed failed, $skipped skipped"
exit "$status"
