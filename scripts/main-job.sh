#!/usr/bin/env bash
# The main job: builds the x86_64 manager and the stand-in game, then runs them together under
# Wine: a fullscreen request, a windowed request and the game's exit. Prints the timeline of
# what the game saw and saves a screenshot of the fullscreen desktop.
#
#   scripts/main-job.sh        (after scripts/install-deps.sh)
#
# Output: build/main-job/timeline.txt and build/main-job/fullscreen.png.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=$root/build/mingw-x86_64
out=$root/build/main-job

for tool in cmake Xvfb import; do
    command -v "$tool" >/dev/null || {
        echo "main-job: $tool is missing; run scripts/install-deps.sh first" >&2
        exit 1
    }
done

cmake --preset mingw-x86_64 >/dev/null
cmake --build --preset mingw-x86_64 --target TolveraManager tolvera_standin

mkdir -p "$out"
rm -f "$out/.shot-ready" "$out/.shot-done" "$out/fullscreen.png" "$out/timeline.txt"

# A display of the job's own, shared with the fixture, so that the screenshot sees Wine's
# virtual desktop.
xvfb_pid=
job_pid=
cleanup() {
    [[ -n $job_pid ]] && kill "$job_pid" 2>/dev/null && wait "$job_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -f "$out/.shot-ready" "$out/.shot-done" "$out/.displayfd"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/.displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$out/.displayfd")
    [[ -n $display ]] && break
    sleep 0.1
done
[[ -n $display ]] || {
    echo "main-job: Xvfb did not start" >&2
    exit 1
}

echo "== The manager beside the stand-in game, under Wine (display :$display)"
TOLVERA_WINE_DISPLAY=:$display TOLVERA_WINE_DIR=$build/wine TOLVERA_WINE_TIMEOUT=120 \
    tests/wine/fixture/wine-run.sh "$build/tests/wine/tolvera_standin.exe" --script \
    --manager="$build/src/win32/TolveraManager.exe" --timeline="$out/timeline.txt" \
    --shot-ready="$out/.shot-ready" --shot-done="$out/.shot-done" &
job_pid=$!

# The first run also creates the Wine prefix, which takes a while.
for _ in $(seq 1200); do
    [[ -e $out/.shot-ready ]] && break
    kill -0 "$job_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -e $out/.shot-ready ]]; then
    DISPLAY=:$display import -window root "$out/fullscreen.png"
    touch "$out/.shot-done"
fi

status=0
wait "$job_pid" || status=$?
job_pid=

echo
if [[ -f $out/fullscreen.png ]]; then
    echo "Screenshot of the fullscreen desktop: $out/fullscreen.png"
else
    echo "No screenshot: the game never reached fullscreen"
fi
echo "Timeline: $out/timeline.txt"
exit "$status"
