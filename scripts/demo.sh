#!/usr/bin/env bash
# Installs what the main job needs (not the tests' emulated 32-bit Wine), builds, and runs the
# main job: the manager beside the stand-in game under a private Wine desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --base
exec scripts/main-job.sh "$@"
