# shellcheck shell=bash
# What the scripts share; sourced, from the repository's root folder.

# Configures the preset $1 and builds it, or only the targets $2... when given. The configure
# step's output is shown only when it fails, so that a build's log starts with the build.
tolvera_build() {
    local preset=$1 log status=0
    shift
    local targets=()
    [[ $# -eq 0 ]] || targets=(--target "$@")
    log=$(mktemp) || return 1
    cmake --preset "$preset" >"$log" 2>&1 || status=$?
    [[ $status -eq 0 ]] || cat "$log"
    rm -f "$log"
    [[ $status -eq 0 ]] || return "$status"
    cmake --build --preset "$preset" "${targets[@]}"
}

# A program under Wine cannot run the Linux tools that a script has (a screenshot, strace): it
# asks by leaving NAME.ready in a folder, renamed into place whole, and waits for NAME.done.

# Takes one waiting request from the folder $1, or fails when none waits: sets TOLVERA_REQUEST
# to its path without ".ready" and TOLVERA_REQUEST_TEXT to what the file held.
# shellcheck disable=SC2034 # both are read by the caller
tolvera_take_request() {
    local ready
    for ready in "$1"/*.ready; do
        [[ -e $ready ]] || continue
        TOLVERA_REQUEST=${ready%.ready}
        TOLVERA_REQUEST_TEXT=$(<"$ready")
        rm -f "$ready"
        return 0
    done
    return 1
}

# Lets the program that left the request $1 (a path without ".ready") go on.
tolvera_answer_request() {
    touch "$1.done"
}
