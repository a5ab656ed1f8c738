#!/usr/bin/env bash
# The main job: builds the x86_64 manager and the stand-in game, then runs them together under
# Wine, the stand-in as the workbench in its scripted mode: a fullscreen request, a switch away
# and back, a windowed request and the game's exit. Prints the timeline of what the game saw
# and saves a screenshot of the Wine screen at each step.
#
#   scripts/main-job.sh        (after scripts/install-deps.sh --base)
#
# Output: build/main-job/timeline.txt and, in build/main-job/, start.png, fullscreen.png,
# away.png, back.png, windowed.png and end.png.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=lib.sh
source scripts/lib.sh
build=$root/build/mingw-x86_64
out=$root/build/main-job

for tool in cmake Xvfb import; do
    command -v "$tool" >/dev/null || {
        echo "main-job: $tool is missing; run scripts/install-deps.sh --base first" >&2
        exit 1
    }
done

tolvera_build mingw-x86_64 TolveraManager tolvera_standin

steps=(start fullscreen away back windowed end)
shots=$out/.shots
mkdir -p "$out"
rm -rf "$shots"
mkdir -p "$shots"
for step in "${steps[@]}"; do
    rm -f "$out/$step.png"
done
rm -f "$out/timeline.txt"

# shellcheck source=../tests/wine/fixture/wine-env.sh
source tests/wine/fixture/wine-env.sh

# A display of the job's own, handed to the fixture, so that the screenshot sees Wine's
# virtual desktop; a state folder of its own, so that the job never waits for ctest's prefix.
x_dir=$(mktemp -d)
job_pid=
cleanup() {
    [[ -n $job_pid ]] && kill "$job_pid" 2>/dev/null && wait "$job_pid" 2>/dev/null
    tolvera_stop_xvfb
    rm -rf "$shots" "$x_dir"
}
trap cleanup EXIT

tolvera_start_xvfb "$x_dir" || {
    echo "main-job: no X display" >&2
    exit 1
}

echo "== The manager beside the stand-in game, under Wine (display $DISPLAY)"
TOLVERA_WINE_DISPLAY=$DISPLAY TOLVERA_WINE_DIR=$build/main-job-wine TOLVERA_WINE_TIMEOUT=180 \
    tests/wine/fixture/wine-run.sh "$build/tests/wine/tolvera_standin.exe" --script \
    --switch-away --manager="$build/src/win32/TolveraManager.exe" \
    --timeline="$out/timeline.txt" --shots="$shots" &
job_pid=$!

# At each step the stand-in leaves NAME.ready holding the Windows screen's size, which sits at
# the top left of the X screen, and waits for NAME.done. The first run also creates the Wine
# prefix, which takes a while.
for _ in $(seq 3000); do
    while tolvera_take_request "$shots"; do
        size=$(tr -dc 0-9x <<<"$TOLVERA_REQUEST_TEXT")
        import -window root -crop "${size:-1280x1024}+0+0" +repage \
            "$out/$(basename "$TOLVERA_REQUEST").png"
        tolvera_answer_request "$TOLVERA_REQUEST"
    done
    kill -0 "$job_pid" 2>/dev/null || break
    sleep 0.1
done

status=0
wait "$job_pid" || status=$?
job_pid=

echo
for step in "${steps[@]}"; do
    if [[ -f $out/$step.png ]]; then
        echo "Screenshot, $step: $out/$step.png"
    else
        echo "No screenshot of the step '$step': it was not reached"
    fi
done
echo "Timeline: $out/timeline.txt"
exit "$status"
