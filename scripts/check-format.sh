#!/usr/bin/env bash
# Checks that every tracked C++ source and header is laid out as .clang-format says. Names the
# files that are not and exits 1; `clang-format -i FILE...` fixes them. Changes nothing itself.
# The layout is pinned to clang-format 14 (Debian 12's): other major versions break some lines
# differently, so CLANG_FORMAT may name a clang-format-14 binary when the default one is another.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
tool=${CLANG_FORMAT:-clang-format}

if ! command -v "$tool" >/dev/null; then
  echo "check-format: $tool not found; scripts/setup.sh installs it (Debian package clang-format)" >&2
  exit 2
fi
version=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "check-format: warning: $tool is version ${version:-unknown}; the layout is defined by version 14" >&2
fi

# Only tracked files: build folders hold generated code, and fuzz inputs are data, not source.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/**')

unformatted=()
for file in "${files[@]}"; do
  if ! report=$("$tool" --style=file --dry-run --Werror "$file" 2>&1 >/dev/null); then
    if [[ $report != *clang-format-violations* ]]; then
      # Not a layout difference (a broken .clang-format, an unreadable file): show it as it is.
      echo "$report" >&2
    fi
    unformatted+=("$file")
  fi
done

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files do not follow .clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "check-format: '$tool -i FILE...' lays them out" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
