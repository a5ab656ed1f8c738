#!/usr/bin/env bash
# Installs what is needed, builds the host, i686 and x86_64 trees, and runs every test:
# the host tests, the checks of both Windows builds, and the end-to-end tests under Wine, for
# the x86_64 manager and (wine.i686.*, under the emulated 32-bit Wine) the shipped i686 one.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib.sh
source scripts/lib.sh

# Where the time goes, printed at the end: "what seconds" lines, and ctest's own time per label.
times=$(mktemp)
labels=$(mktemp)
paces=$(mktemp)
trap 'rm -f "$times" "$labels" "$paces"' EXIT
started=$SECONDS
timed() {
    local what=$1 since=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "$what $((SECONDS - since))" >>"$times"
    return "$status"
}

timed install scripts/install-deps.sh || exit 1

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
            known = 0
            if (match($0, /status="[a-z]+"/)) status = substr($0, RSTART + 8, RLENGTH - 9)
            if (status == "run") passed++
            else if (status == "fail") failed++
            else pending = 1
        }
        /^\[  SKIPPED \] [0-9]+ tests?, listed below:/ { known += $4 }
        /<skipped message="(SKIP_|Disabled)/ { if (pending) passed++; pending = 0 }
        /<\/testcase>/ {
            if (pending) { failed++; status = "fail" }
            if (status != "fail") skipped += known
            pending = 0
            known = 0
        }
        END { print passed + 0, failed + 0, skipped + 0 }
    ' "$1"
}

# ctest's "Label Time Summary" as "PRESET:LABEL SECONDS TESTS" lines.
label_times() {
    awk -v preset="$1" '
        /^Label Time Summary:/ { on = 1; next }
        on && NF == 0 { on = 0 }
        on && $2 == "=" { n = $5; sub(/^\(/, "", n); print preset ":" $1, int($3 + 0.5), n }
    '
}

# Each Wine group's pace line ("pace (...): ... bounds xF, set by the ...") from ctest's JUnit
# file, as "GROUP FACTOR BY" lines.
pace_in_junit() {
    awk '
        /<testcase / { if (match($0, /name="[^"]*"/)) name = substr($0, RSTART + 6, RLENGTH - 7) }
        /(^|>)pace \(.*bounds x[0-9.]+, set by the / {
            factor = $0; sub(/.*bounds x/, "", factor); sub(/,.*/, "", factor)
            by = $0; sub(/.*set by the /, "", by)
            print name, factor, by
        }
        /(^|>)pace: / { line = $0; sub(/.*pace: /, "", line); print name, "-", line }
    ' "$1"
}

# The names of the tests that failed, one a line.
failed_in_junit() {
    sed -n 's/.*<testcase name="\([^"]*\)".*status="fail".*/\1/p' "$1" | sort
}

passed=0
failed=0
skipped=0
status=0
for preset in host mingw-i686 mingw-x86_64; do
    echo "=== $preset: configure and build"
    if ! timed "$preset:build" tolvera_build "$preset"; then
        echo "=== $preset: build failed"
        status=1
        failed=$((failed + 1))
        continue
    fi
    echo "=== $preset: tests"
    junit=$(mktemp)
    # The whole output of every test goes into the file, for the skipped cases' count. The host
    # tests run on a simulated clock, so they take every core; the Wine groups run one at a time.
    jobs=1
    [ "$preset" = host ] && jobs=$(nproc)
    output=$(mktemp)
    run_ctest() {
        ctest --preset "$preset" -j "$jobs" --output-junit "$1" --test-output-size-passed 4000000 \
            --test-output-size-failed 4000000 "${@:2}" | tee "$output"
        local status=${PIPESTATUS[0]}
        label_times "$preset$pass" <"$output" >>"$labels"
        return "$status"
    }
    preset_status=0
    pass=
    timed "$preset:tests" run_ctest "$junit" "$@" || preset_status=1
    counts=$(count_junit "$junit")
    # The Wine groups' bounds are the player's, measured on a machine that other work shares,
    # and under emulation one tick of the i686 manager spreads over up to a second: a group
    # that misses one is run once more, and named below so that a flaky bound stays visible.
    if [ "$preset_status" != 0 ] && [ "$preset" = mingw-x86_64 ] && [ -n "$counts" ]; then
        again=$(mktemp)
        echo "=== $preset: the failed tests once more"
        pass=-again
        timed "$preset:again" run_ctest "$again" --rerun-failed && preset_status=0
        if again_counts=$(count_junit "$again"); then
            read -r run1 _ known1 <<<"$counts"
            read -r run2 bad2 known2 <<<"$again_counts"
            counts="$((run1 + run2)) $bad2 $((known1 + known2))"
            mended=$(comm -23 <(failed_in_junit "$junit") <(failed_in_junit "$again") | paste -sd' ')
            [ -n "$mended" ] && echo "=== $preset: passed only when run again: $mended"
        fi
        rm -f "$again"
    fi
    pace_in_junit "$junit" >>"$paces"
    [ "$preset_status" = 0 ] || status=1
    if [ -n "$counts" ]; then
        read -r run bad known <<<"$counts"
        passed=$((passed + run))
        failed=$((failed + bad))
        skipped=$((skipped + known))
    else
        echo "=== $preset: ctest wrote no results"
        failed=$((failed + 1))
        status=1
    fi
    rm -f "$junit" "$output"
done
# The benchmarks in their quick mode: they prove the suite runs and prints; no time fails it.
echo "=== benchmarks: smoke run"
if timed benchmarks scripts/bench.sh --smoke; then
    passed=$((passed + 1))
else
    echo "=== benchmarks: the smoke run failed"
    failed=$((failed + 1))
    status=1
fi

if [ -s "$paces" ]; then
    echo "=== pace: each Wine group's factor on its player's bounds, and what set it"
    awk '{ by = $3; for (i = 4; i <= NF; i++) by = by " " $i; printf "    %-44s %6s  %s\n", $1, $2, by }' "$paces"
fi
echo "=== time (seconds): each step, then each tree's tests by label (the Wine groups' total"
echo "=== for label wine, of which i686, no3d and wine10 are parts)"
awk '{ printf "    %-28s %6d\n", $1, $2 }' "$times"
awk '{ printf "    %-28s %6d  (%s tests)\n", $1, $2, $3 }' "$labels"
printf "    %-28s %6d\n" all "$((SECONDS - started))"
echo "all trees: $passed passed, $failed failed, $skipped skipped"
exit "$status"
