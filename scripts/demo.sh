#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the manager beside the stand-in game
# under a private Wine desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
exec scripts/main-job.sh "$@"
