#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) in their own
# build directory and runs them for about SECONDS and a third more: half on the formula engine, a
# quarter on the model's recompute after edits against a full recompute, the rest on CSV and
# workbook reading, and a sixth each on the .xlsx and .ods readers and on reference rewriting. Fails on any crash, leak,
# sanitizer report or slow input; the input that failed is kept under the build directory's
# artifacts/ and printed.
#   scripts/fuzz.sh [SECONDS]      (default 60; VADIDE_FUZZ_BUILD_DIR overrides build-fuzz)
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VADIDE_FUZZ_BUILD_DIR:-$here/build-fuzz}

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" -DVADIDE_FUZZ=ON -DVADIDE_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_formula fuzz_recompute fuzz_import fuzz_xlsx fuzz_ods fuzz_refmoves -- -j2

formula_seconds=$(( seconds / 2 > 1 ? seconds / 2 : 1 ))
recompute_seconds=$(( seconds / 4 > 1 ? seconds / 4 : 1 ))
import_seconds=$(( seconds - formula_seconds - recompute_seconds > 1 ? seconds - formula_seconds - recompute_seconds : 1 ))
files_seconds=$(( seconds / 6 > 1 ? seconds / 6 : 1 ))

# run NAME SECONDS [extra libFuzzer flags]: new inputs go to the build directory, never the seeds.
# A flag given again among the extra ones wins over the default before it.
run() {
  local name=$1 time=$2; shift 2
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  echo "== $name for ${time}s"
  if ! "$build/fuzz/fuzz_$name" "$work" "$here/fuzz/corpus/$name" \
      -max_total_time="$time" -timeout=30 -rss_limit_mb=2048 -max_len=1024 \
      -artifact_prefix="$artifacts" -print_final_stats=1 "$@" 2>"$build/fuzz-$name.log"; then
    tail -n 60 "$build/fuzz-$name.log"
    for f in "$artifacts"*; do
      [ -f "$f" ] || continue
      echo "-- failing input $f:"
      od -A d -c "$f" | head -n 20
    done
    echo "fuzz_$name failed" >&2
    return 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$build/fuzz-$name.log" | tail -n 3
}

status=0
run formula "$formula_seconds" -dict="$here/fuzz/formula.dict" || status=1
run recompute "$recompute_seconds" -dict="$here/fuzz/formula.dict" || status=1
run import "$import_seconds" || status=1
# Zipped files with a few parts need more room than a formula.
run xlsx "$files_seconds" -max_len=4096 || status=1
run ods "$files_seconds" -max_len=4096 || status=1
run refmoves "$files_seconds" -dict="$here/fuzz/formula.dict" || status=1
exit $status
