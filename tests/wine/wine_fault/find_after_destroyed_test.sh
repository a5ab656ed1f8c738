#!/usr/bin/env bash
# What a Wine answers to find_after_destroyed.exe (the lookup of the windows after one that is
# being destroyed), checked against what this Wine is known to do:
#
#   find_after_destroyed_test.sh PROGRAM.exe answers|spins
#
# "answers": the program prints the lookup's answer and ends with 0 (Windows, Wine 8).
# "spins": the program asks and gets no answer, while the prefix's wineserver keeps a core busy
# (Wine 10); the run then ends on wine-run.sh's timeout. Once a Wine 10 answers, this fails, and
# the hostile cases that Wine 10 skips for this fault can run there again.
# TOLVERA_WINE_DIR, TOLVERA_WINE and TOLVERA_WINESERVER are passed on to wine-run.sh.
set -uo pipefail

program=$1
expected=$2
fixture=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixture" && pwd)
state=${TOLVERA_WINE_DIR:?the state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)
log=$state/find_after_destroyed.log
# Enough for Wine to start the program on a busy machine; the prefix is made before it counts.
bound=${TOLVERA_FAULT_BOUND:-20}

fail() {
    echo "FAILED: $*"
    cat "$log"
    exit 1
}

# CPU time of the prefix's wineserver, in clock ticks (user and system); empty without one.
server_ticks() {
    local environ pid
    while read -r environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] || continue
        # After the command's parenthesised name: field 14 and 15 are utime and stime.
        sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
        return
    done < <(env -u WINEPREFIX grep -lzxF "WINEPREFIX=$state/prefix" /proc/[0-9]*/environ 2>/dev/null)
}

TOLVERA_WINE_TIMEOUT=$bound "$fixture/wine-run.sh" "$program" >"$log" 2>&1 &
runner=$!

if [[ $expected == answers ]]; then
    wait "$runner"
    status=$?
    [[ $status -eq 0 ]] || fail "the program ended with $status"
    grep -q '^answered ' "$log" || fail "no answer to the lookup"
    echo "find_after_destroyed: answered ($(grep '^answered ' "$log"))"
    exit 0
fi

asked=
for _ in $(seq $((bound * 10 + 600))); do
    grep -q '^asking ' "$log" && asked=1 && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
done
[[ -n $asked ]] || fail "the program never asked"
# How busy the wineserver is once the question has had a second to arrive.
sleep 1
before=$(server_ticks)
sleep 4
after=$(server_ticks)
wait "$runner"
status=$?
grep -q '^answered ' "$log" && fail "this Wine answered the lookup: the fault is gone"
[[ $status -eq 124 ]] || fail "the run ended with $status, not on its timeout"
[[ -n $before && -n $after ]] || fail "no wineserver of the prefix to watch"
ticks=$(getconf CLK_TCK)
echo "find_after_destroyed: no answer within $bound s; the wineserver used" \
    "$(((after - before) * 1000 / ticks)) ms of CPU in 4000 ms"
# A server that waits for requests uses next to nothing; one that spins uses a whole core.
[[ $((after - before)) -ge $((ticks * 3)) ]] || fail "the wineserver was not spinning"
