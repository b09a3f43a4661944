#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (VADIDE_SANITIZE) in its own build directory and runs every test there. Fails on a failing
# test and on any sanitizer report, including one from a program a test started (the server,
# the command-line tool), whose output the test itself may never show.
#   scripts/sanitize.sh     (VADIDE_SANITIZE_BUILD_DIR overrides build-asan beside the normal build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VADIDE_BUILD_DIR:-$here/build}
asan_build=${VADIDE_SANITIZE_BUILD_DIR:-${build%/}-asan}

cmake -S "$here" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVADIDE_SANITIZE=ON -DVADIDE_BENCH=OFF >/dev/null
cmake --build "$asan_build" -j"$(nproc)"

reports="$asan_build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# ASan and LSan write each report to a file of its own (asan.PID), so that reports from child
# processes are found too; they are printed after the run. halt_on_error: the first fault ends
# the program, so no test passes over one. Leaks are checked with no suppressions: the offscreen
# platform leaves none in system libraries. Qt is built without frame pointers, so the fast
# unwinder stops at the first Qt frame of an allocation, which is nearly every allocation here;
# the full unwinder doubles the run's time but names the line that allocated.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:log_path=$reports/asan"
# UBSan ignores log_path in a combined ASan and UBSan build and reports on standard error;
# halt_on_error makes its findings fatal even where the build left them recoverable.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir "$asan_build" --output-on-failure -j2 || status=1

for report in "$reports"/*; do
  [ -f "$report" ] || continue
  echo "== sanitizer report $report" >&2
  cat "$report" >&2
  status=1
done
[ $status -eq 0 ] || echo "sanitizer pass failed" >&2
exit $status
