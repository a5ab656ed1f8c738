#!/usr/bin/env bash
# Installs what is needed, builds the host, i686 and x86_64 trees, and runs every test:
# the host tests, the checks of both Windows builds, and the end-to-end tests under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1

passed=0
failed=0
status=0
for preset in host mingw-i686 mingw-x86_64; do
    echo "=== $preset: configure and build"
    configure_log=$(mktemp)
    if ! cmake --preset "$preset" >"$configure_log" 2>&1; then
        cat "$configure_log"
        built=no
    elif ! cmake --build --preset "$preset"; then
        built=no
    else
        built=yes
    fi
    rm -f "$configure_log"
    if [ "$built" = no ]; then
        echo "=== $preset: build failed"
        status=1
        failed=$((failed + 1))
        continue
    fi
    echo "=== $preset: tests"
    log=$(mktemp)
    ctest --preset "$preset" "$@" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$summary" ]; then
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
        bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    rm -f "$log"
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

echo "all trees: $passed passed, $failed failed"
exit "$status"
