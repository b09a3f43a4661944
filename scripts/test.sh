#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then fuzzes the formula front end briefly.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${VADIDE_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2
bash "$here/scripts/fuzz.sh" "${VADIDE_FUZZ_SECONDS:-60}"
