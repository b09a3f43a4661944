#!/usr/bin/env bash
# Installs what is missing, checks the layout of the sources, builds, and runs every test; then
# runs every test once more under AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes the
# formula front end briefly.
# Unformatted files fail the run. Under CI (CI set) they stop it at once; otherwise the tests
# still run, so a developer sees every result, and the run fails at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

format_ok=1
if ! bash "$here/scripts/check-format.sh"; then
  format_ok=0
  [ -z "${CI:-}" ] || exit 1
fi

bash "$here/scripts/build.sh"
build=${VADIDE_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2
bash "$here/scripts/sanitize.sh"
bash "$here/scripts/fuzz.sh" "${VADIDE_FUZZ_SECONDS:-60}"

if [ $format_ok -eq 0 ]; then
  echo "Every test ran, but some files do not follow .clang-format (listed at the start)." >&2
  exit 1
fi
