#!/usr/bin/env bash
# Installs what is missing, builds, starts the local service (with a ready account on its first
# run) and launches the program against it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${VADIDE_BUILD_DIR:-$here/build}
port=${VADIDE_PORT:-8765}
VADIDE_PORT=$port bash "$here/scripts/serve.sh" "$build/server/vadide-server"
export ZENTORIA_API="http://127.0.0.1:$port"
exec "$build/app/vadide" "$@"
