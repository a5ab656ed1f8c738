#!/usr/bin/env bash
# Measures what the manager costs and how fast it reacts, beside reference programs, and
# prints one table; the same figures go to build/bench/results.json and results.md. Every
# producer writes its figures as JSON records (benchmarks/records/record.h); the report
# program (benchmarks/report) makes the table, the document's table and the verdict.
#
#   scripts/bench.sh [--smoke] [--update-doc] [--states=LIST] [--sections=LIST]
#                    [--manager=EXE]
#
# --smoke          a short run that proves the suite works (about three minutes); its CPU
#                  and reaction figures are too few to judge by
# --update-doc     puts the table into docs/benchmarks.md (a full run only)
# --states=LIST    CPU and exact figures only in these steady states, by the keys of
#                  benchmarks/records/steady_states.h (the lost level: exact figures only)
# --sections=LIST  only these parts of the Wine run: cpu,reaction,lost,exact
# --manager=EXE    measures this x86_64 TolveraManager.exe (another build's, say) under Wine
#                  instead of the tree's; its copy beside the test-only ddraw.dll goes to
#                  build/bench/other-manager; the host figures stay the tree's
#
# The exact figures are taken again for the tree's i686 manager under the emulated 32-bit Wine
# (scripts/install-wine-i386.sh) with renderer=no3d, except with --manager.
#
# The exact figures (server round trips, messages sent to the game, host calls per tick) do
# not vary between runs: the run fails when one of them misses its target or was not taken.
# No other figure fails it.
#
# Needs what scripts/install-deps.sh installs; builds the host, mingw-i686 and mingw-x86_64
# trees it needs, and runs Wine in a state folder of its own.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=lib.sh
source scripts/lib.sh

smoke=no
update_doc=no
only=()
manager=
for arg in "$@"; do
    case $arg in
    --smoke) smoke=yes ;;
    --update-doc) update_doc=yes ;;
    --states=* | --sections=*) only+=("$arg") ;;
    --manager=?*) manager=$(realpath "${arg#--manager=}") ;;
    *)
        echo "usage: scripts/bench.sh [--smoke] [--update-doc] [--states=LIST] [--sections=LIST] [--manager=EXE]" >&2
        exit 2
        ;;
    esac
done
[ -z "$manager" ] || [ -f "$manager" ] || {
    echo "bench: no such manager: $manager" >&2
    exit 2
}

die() {
    echo "bench: $*" >&2
    exit 1
}

for preset in host mingw-i686 mingw-x86_64; do
    echo "bench: building $preset" >&2
    log=$(mktemp)
    if ! tolvera_build "$preset" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        die "the $preset build failed"
    fi
    rm -f "$log"
done

out=$root/build/bench
mkdir -p "$out"

if [ "$smoke" = yes ]; then
    driver_args=(--rounds=1 --window-ms=500 --samples=3 --lost-rounds=1)
else
    driver_args=(--rounds=3 --window-ms=2000 --samples=50 --lost-rounds=2)
fi
driver_args+=("${only[@]}")

# Heap allocations per steady tick, counted on the host.
alloc_log=$out/alloc.log
alloc_records=$out/alloc.jsonl
: >"$alloc_records"
TOLVERA_BENCH_RECORDS=$alloc_records "$root/build/host/benchmarks/tolvera_bench_alloc_test" \
    >"$alloc_log" 2>&1 || echo "bench: the allocation test failed; see $alloc_log" >&2

# Platform calls per tick beside the reference poller's, on the simulated desktop.
calls_log=$out/calls.log
calls_records=$out/calls.jsonl
: >"$calls_records"
TOLVERA_BENCH_RECORDS=$calls_records "$root/build/host/benchmarks/tolvera_bench_calls_test" \
    >"$calls_log" 2>&1 || echo "bench: the calls test failed; see $calls_log" >&2

# The shipped exe; the report reads its size and what objdump says it imports.
exe=build/mingw-i686/src/win32/TolveraManager.exe
imports=$out/imports.txt
: >"$imports"
[ -f "$exe" ] && i686-w64-mingw32-objdump -p "$exe" >"$imports"

# Under Wine: CPU, reaction times, the lost level, the working set, the exact figures.
x64=$root/build/mingw-x86_64
fakes=$x64/tests/wine/fakeddraw
manager_exe=$x64/src/win32/TolveraManager.exe
fake_manager=$fakes/TolveraManager.exe
if [ -n "$manager" ]; then
    other=$out/other-manager
    rm -rf "$other"
    mkdir -p "$other/fake"
    cp "$manager" "$other/TolveraManager.exe"
    cp "$manager" "$other/fake/TolveraManager.exe"
    cp "$fakes/ddraw.dll" "$other/fake/"
    manager_exe=$other/TolveraManager.exe
    fake_manager=$other/fake/TolveraManager.exe
fi
state=$x64/bench-wine
mkdir -p "$state"
wine_records=$out/wine.jsonl
: >"$wine_records"

# The driver runs under Wine and cannot start strace: it leaves NAME.ready ("PID MS") in this
# folder, and the watcher traces the Wine server requests of that Unix process for MS ms and
# answers with NAME.fds, NAME.trace, NAME.log and then NAME.done.
traces=$out/traces
rm -rf "$traces"
mkdir -p "$traces"
watch_traces() {
    local name pid ms fd
    while :; do
        while tolvera_take_request "$traces"; do
            name=$TOLVERA_REQUEST
            read -r pid ms <<<"$TOLVERA_REQUEST_TEXT"
            for fd in /proc/"$pid"/fd/*; do
                printf '%s %s\n' "${fd##*/}" "$(readlink "$fd")"
            done >"$name.fds" 2>/dev/null
            timeout -s INT "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))" \
                strace -f -p "$pid" -e trace=write,writev -s 4 -xx -o "$name.trace" \
                2>"$name.log"
            tolvera_answer_request "$name"
        done
        sleep 0.05
    done
}
watch_traces &
watcher=$!
trap 'kill "$watcher" 2>/dev/null' EXIT

echo "bench: measuring under Wine (${driver_args[*]})" >&2
TOLVERA_WINE_DIR=$state TOLVERA_WINE_TIMEOUT=900 "$root/tests/wine/fixture/wine-run.sh" \
    "$x64/benchmarks/tolvera_bench_driver.exe" \
    --manager="$manager_exe" --fake-manager="$fake_manager" \
    --standin="$x64/tests/wine/tolvera_standin.exe" \
    --poller="$x64/benchmarks/tolvera_bench_poller.exe" \
    --fake-poller="$fakes/tolvera_bench_poller.exe" --traces="$traces" \
    --prefix="$(cd "$state" && pwd)/prefix" --rows="$wine_records" "${driver_args[@]}"
driver_status=$?

# The exact figures again for the shipped i686 manager, under the emulated 32-bit Wine of
# scripts/install-wine-i386.sh with renderer=no3d (the tests, the stand-in and the reference
# programs stay x86_64); not for another build's manager.
i686=$root/build/mingw-i686
i686_records=$out/i686.jsonl
: >"$i686_records"
i686_status=0
if [ -z "$manager" ] && [[ " ${only[*]} " != *" --sections="* || " ${only[*]} " == *exact* ]]; then
    echo "bench: the i686 manager's exact figures under the emulated 32-bit Wine" >&2
    TOLVERA_WINE=$root/build/wine-i386/loader/lib/wine/wine64 \
        TOLVERA_WINE_D3D_CONFIG=renderer=no3d TOLVERA_WINE_DIR=$x64/bench-wine-i686 \
        TOLVERA_WINE_TIMEOUT=900 "$root/tests/wine/fixture/wine-run.sh" \
        "$x64/benchmarks/tolvera_bench_driver.exe" \
        --manager="$i686/src/win32/TolveraManager.exe" \
        --fake-manager="$i686/tests/wine/fakeddraw/TolveraManager.exe" \
        --standin="$x64/tests/wine/tolvera_standin.exe" \
        --poller="$x64/benchmarks/tolvera_bench_poller.exe" \
        --fake-poller="$fakes/tolvera_bench_poller.exe" --traces="$traces" \
        --prefix="$(mkdir -p "$x64/bench-wine-i686" && cd "$x64/bench-wine-i686" && pwd)/prefix" \
        --rows="$i686_records" "${driver_args[@]}" --sections=exact
    i686_status=$?
fi
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
trap - EXIT

# The table, results.json and results.md, docs/benchmarks.md's table when asked, and the
# verdict: the exact figures do not vary between runs, so a miss is a change in the manager.
report_args=(--out="$out" --mode="$([ "$smoke" = yes ] && echo smoke || echo full)"
    --alloc="$alloc_records" --exe="$exe" --objdump="$imports" --wine="$wine_records"
    --i686="$i686_records" --calls="$calls_records"
    --driver-status="$driver_status" --i686-status="$i686_status")
[ ${#only[@]} -eq 0 ] || report_args+=(--partial)
[ "$update_doc" = no ] || report_args+=(--update-doc=docs/benchmarks.md)
"$root/build/host/benchmarks/tolvera_bench_report" "${report_args[@]}"
