#!/usr/bin/env bash
# Fails when a C++ source file of the project, in any of its trees, does not follow
# .clang-format. Build folders and hidden folders are not the project's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find . \( -path ./build -o -path ./out -o -name '.*' ! -name . \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files follow .clang-format"
