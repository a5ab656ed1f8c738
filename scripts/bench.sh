#!/usr/bin/env bash
# Measures what the manager costs and how fast it reacts, beside reference programs, and
# prints one table; the same figures go to build/bench/results.json and results.md.
#
#   scripts/bench.sh [--smoke] [--update-readme] [--states=LIST] [--sections=LIST]
#                    [--manager=EXE]
#
# --smoke          a short run that proves the suite works (about three minutes); its CPU
#                  and reaction figures are too few to judge by
# --update-readme  puts the table into README.md's "Benchmarks" section (a full run only)
# --states=LIST    CPU and exact figures only in these states:
#                  windowed,front_top0,front_top1,hidden,lost (lost: exact figures only)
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
update_readme=no
only=()
manager=
for arg in "$@"; do
    case $arg in
    --smoke) smoke=yes ;;
    --update-readme) update_readme=yes ;;
    --states=* | --sections=*) only+=("$arg") ;;
    --manager=?*) manager=$(realpath "${arg#--manager=}") ;;
    *)
        echo "usage: scripts/bench.sh [--smoke] [--update-readme] [--states=LIST] [--sections=LIST] [--manager=EXE]" >&2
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
rows=$out/rows.tsv
: >"$rows"

if [ "$smoke" = yes ]; then
    driver_args=(--rounds=1 --window-ms=500 --samples=3 --lost-rounds=1)
else
    driver_args=(--rounds=3 --window-ms=2000 --samples=50 --lost-rounds=2)
fi
driver_args+=("${only[@]}")

# Heap allocations per steady tick, counted on the host.
alloc_log=$out/alloc.log
"$root/build/host/benchmarks/tolvera_bench_alloc_test" >"$alloc_log" 2>&1 ||
    echo "bench: the allocation test failed; see $alloc_log" >&2
awk -F': ' '
    BEGIN { worst = 0 }
    /^\[ figure   \] allocations per tick, / {
        sub(/^\[ figure   \] allocations per tick, /, "", $1)
        states = states (states == "" ? "" : ", ") $1 " " $2
        if ($2 + 0 > worst) worst = $2 + 0
        n++
    }
    END {
        if (n == 0) exit
        printf "memory.allocations_per_tick\tHeap allocations per steady tick (host, counting allocator)\t%s\tallocations\t%s\t0\t-\tnull\t%s\t%s\n",
            worst, worst, (worst == 0 ? "met" : "missed"), "largest of " n " states: " states
    }' "$alloc_log" >>"$rows"

# Platform calls per tick beside the reference poller's, on the simulated desktop.
calls_log=$out/calls.log
"$root/build/host/benchmarks/tolvera_bench_calls_test" >"$calls_log" 2>&1 ||
    echo "bench: the calls test failed; see $calls_log" >&2
host_rows=$out/host-rows.tsv
awk '
    BEGIN {
        n = split("windowed front_top0 front_top1 hidden lost", keys, " ")
        label["windowed"] = "linked, windowed"
        label["front_top0"] = "fullscreen in front, top 0"
        label["front_top1"] = "fullscreen in front, top 1"
        label["hidden"] = "hidden"
        label["lost"] = "level lost"
    }
    /^\[ figure   \] calls per tick, [a-z_0-9]+: manager [0-9.]+, reference [0-9.]+$/ {
        key = $7; sub(/:$/, "", key); sub(/,$/, "", $9)
        manager[key] = $9; reference[key] = $11
    }
    END {
        for (i = 1; i <= n; i++) {
            k = keys[i]
            printf "exact.%s.host_calls\tPlatform calls per tick (host, simulated desktop), %s: manager\t", k, label[k]
            if (k in manager)
                printf "%s\tcalls\t%s\t<= reference\treference %s\t%s\t%s\tcall log entries between two ticks\n",
                    manager[k], manager[k], reference[k], reference[k], (manager[k] + 0 <= reference[k] + 0 ? "met" : "missed")
            else
                printf "null\tcalls\tn/a\t<= reference\t-\tnull\t-\tnot measured: see build/bench/calls.log\n"
        }
    }' "$calls_log" >"$host_rows"

# The shipped exe and what it imports.
exe=$root/build/mingw-i686/src/win32/TolveraManager.exe
if [ -f "$exe" ]; then
    bytes=$(stat -c %s "$exe")
    kib=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }')
    verdict=$(awk -v b="$bytes" 'BEGIN { print (b <= 100 * 1024 ? "met" : "missed") }')
    printf 'footprint.exe_size\tStripped i686 exe size (static)\t%s\tKiB\t%s KiB (%s bytes)\t<= 100 KiB\t-\tnull\t%s\tbuild/mingw-i686/src/win32/TolveraManager.exe\n' \
        "$kib" "$kib" "$bytes" "$verdict" >>"$rows"
    imports=$(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' |
        sort | paste -sd ' ' -)
    extra=$(tr ' ' '\n' <<<"$imports" |
        grep -v -x -E 'kernel32.dll|user32.dll|ddraw.dll|msvcrt.dll' | paste -sd ' ' -)
    printf 'footprint.imports\tImported DLLs of the i686 exe\t%s\t\t%s\tsystem DLLs only: kernel32 user32 ddraw msvcrt\t-\tnull\t%s\t%s\n' \
        "\"$imports\"" "$imports" "$([ -z "$extra" ] && echo met || echo missed)" \
        "${extra:+beyond the system: $extra}" >>"$rows"
fi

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
wine_rows=$out/wine-rows.tsv
: >"$wine_rows"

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
            timeout -s INT "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" \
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
    --prefix="$(cd "$state" && pwd)/prefix" --rows="$wine_rows" "${driver_args[@]}"
driver_status=$?

# The exact figures again for the shipped i686 manager, under the emulated 32-bit Wine of
# scripts/install-wine-i386.sh with renderer=no3d (the tests, the stand-in and the reference
# programs stay x86_64); not for another build's manager.
i686=$root/build/mingw-i686
i686_rows=$out/i686-rows.tsv
: >"$i686_rows"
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
        --rows="$i686_rows" "${driver_args[@]}" --sections=exact
    i686_status=$?
    awk -F'\t' -v OFS='\t' '$1 ~ /^exact\./ {
        sub(/^exact\./, "exact.i686.", $1)
        $2 = "i686 manager (emulated, no3d): " $2
        print
    }' "$i686_rows" >"$i686_rows.named" && mv "$i686_rows.named" "$i686_rows"
fi
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
trap - EXIT
cat "$wine_rows" "$i686_rows" "$host_rows" >>"$rows"

# The table, the JSON and the Markdown from the rows.
when=$(date -u '+%Y-%m-%d %H:%M UTC')
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
machine="$(nproc) CPUs, ${cpu_model:-unknown CPU}, $(uname -sr)"
mode=$([ "$smoke" = yes ] && echo smoke || echo full)
awk -F'\t' -v when="$when" -v machine="$machine" -v mode="$mode" \
    -v json="$out/results.json" -v md="$out/results.md" '
    function esc(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
    function num(s) { return (s == "null" || s ~ /^-?[0-9.]+$/) ? s : esc(s) }
    {
        n++
        for (i = 1; i <= 10; i++) f[n, i] = $i
        for (i = 1; i <= 5; i++) {
            c = (i == 1 ? 2 : i == 2 ? 5 : i == 3 ? 6 : i == 4 ? 7 : 9)
            if (length($c) > w[i]) w[i] = length($c)
        }
    }
    END {
        h[1] = "Figure"; h[2] = "Value"; h[3] = "Target"; h[4] = "Reference"; h[5] = "Target met"
        for (i = 1; i <= 5; i++) if (length(h[i]) > w[i]) w[i] = length(h[i])
        printf "\nTolveraManager benchmarks (%s run), %s, %s\n\n", mode, when, machine
        line = sprintf("%-" w[1] "s | %-" w[2] "s | %-" w[3] "s | %-" w[4] "s | %s", h[1], h[2], h[3], h[4], h[5])
        print line
        gsub(/[^|]/, "-", line); gsub(/\|/, "+", line); print line
        for (r = 1; r <= n; r++)
            printf "%-" w[1] "s | %-" w[2] "s | %-" w[3] "s | %-" w[4] "s | %s\n", f[r, 2], f[r, 5], f[r, 6], f[r, 7], f[r, 9]
        print "" > md
        printf "Measured %s on %s (%s run).\n\n", when, machine, mode > md
        print "| Figure | Value | Target | Reference | Target met | Note |" > md
        print "|---|---|---|---|---|---|" > md
        for (r = 1; r <= n; r++)
            printf "| %s | %s | %s | %s | %s | %s |\n", f[r, 2], f[r, 5], f[r, 6], f[r, 7], f[r, 9], f[r, 10] > md
        printf "{\n  \"date\": %s,\n  \"machine\": %s,\n  \"mode\": %s,\n  \"figures\": [\n", esc(when), esc(machine), esc(mode) > json
        for (r = 1; r <= n; r++) {
            printf "    {\"key\": %s, \"figure\": %s, \"value\": %s, \"unit\": %s, \"shown\": %s, \"target\": %s, \"reference\": %s, \"reference_value\": %s, \"target_met\": %s, \"note\": %s}%s\n",
                esc(f[r, 1]), esc(f[r, 2]), num(f[r, 3]), esc(f[r, 4]), esc(f[r, 5]), esc(f[r, 6]),
                esc(f[r, 7]), num(f[r, 8]), (f[r, 9] == "met" ? "true" : f[r, 9] == "missed" ? "false" : "null"),
                esc(f[r, 10]), (r < n ? "," : "") > json
        }
        print "  ]\n}" > json
    }' "$rows"
echo
echo "bench: written $out/results.json and $out/results.md"

if [ "$update_readme" = yes ]; then
    if [ "$smoke" = yes ] || [ ${#only[@]} -gt 0 ]; then
        echo "bench: only a full run of everything goes into the README" >&2
    else
        section=$(mktemp)
        {
            echo "## Benchmarks"
            echo
            cat "$root/benchmarks/README-section.md"
            cat "$out/results.md"
        } >"$section"
        # Replaces the section up to the next heading of its level, or appends it.
        awk -v section="$section" '
            /^## / { if (skipping) skipping = 0 }
            /^## Benchmarks$/ { while ((getline l < section) > 0) print l; print ""; skipping = 1; done = 1; next }
            !skipping { print }
            END { if (!done) { print ""; while ((getline l < section) > 0) print l } }
        ' README.md >README.md.new && mv README.md.new README.md
        rm -f "$section"
        echo "bench: README.md's Benchmarks section updated"
    fi
fi

[ "$driver_status" -eq 0 ] || die "the driver under Wine failed (exit code $driver_status)"
[ "$i686_status" -eq 0 ] || die "the driver failed for the i686 manager (exit code $i686_status)"
[ -s "$wine_rows" ] || die "the driver under Wine gave no figures"
# The exact figures are the same in every run, so a miss is a change in the manager.
missed=$(awk -F'\t' '$1 ~ /^exact\./ && $9 != "met" { print "  " $2 ": " $5 " (target " $6 ", " $7 ")" }' "$rows")
if [ -n "$missed" ]; then
    echo "bench: exact figures that missed their target or were not taken:" >&2
    echo "$missed" >&2
    exit 1
fi
exit 0
