#!/usr/bin/env bash
# Builds the report run's tests with ThreadSanitizer (clang, in build-tsan beside the
# normal build) and runs them: the worker thread's statements and cancels through the
# workbench on SQLite and on the PostgreSQL test server, the live window during a run,
# the merge and calculation tests of the run, and the command line's runs (SIGINT and
# SIGTERM among them) on the sanitized program itself.
# Exits non-zero when a test fails or ThreadSanitizer reports a data race.
#
# Qt, SQLite, libpq and unixODBC are not instrumented: their own locking is invisible to
# ThreadSanitizer, so reports whose every frame lies inside those libraries are
# suppressed (scripts/tsan.supp); a race with a frame in Velmora's code is reported.
set -euo pipefail
source "$(dirname "$0")/common.sh"
velmora_install_packages
build="$VELMORA_TOP/build-tsan"
flags="-fsanitize=thread -g -O1 -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$VELMORA_TOP" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
tests=(query_run_cancel_test reports_window_run_test query_run_test)
cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}" velmora >&2
# The signal tests start the program as a process; ThreadSanitizer cannot follow QProcess's
# way of starting one, so they run from the normal build against the sanitized program.
cmake -S "$VELMORA_TOP" -B "$VELMORA_BUILD" -G Ninja >/dev/null
cmake --build "$VELMORA_BUILD" --parallel "$(nproc)" --target reports_headless_test >&2
report="$build/tsan-report"
rm -rf "$report"
mkdir -p "$report"
export TSAN_OPTIONS="suppressions=$VELMORA_TOP/scripts/tsan.supp halt_on_error=0 second_deadlock_stack=1 log_path=$report/race"
export QT_QPA_PLATFORM=offscreen
cd "$build"
status=0
ctest --output-on-failure --timeout 900 -R "^(pg_server_start|pg_server_stop|$(IFS='|'; echo "${tests[*]}"))\$" || status=1
# The parallel batch's tests (every one has "Parallel" in its name) are left out: clang 14's
# ThreadSanitizer aborts in its own fork handler (CHECK failed ... ForkAfter, exit 66) when
# the instrumented program starts child processes of its own (the headless tests' other
# cases start the sanitized program too).
VELMORA_PROGRAM="$build/bin/velmora" "$VELMORA_BUILD/tests/reports/reports_headless_test" \
  --gtest_filter='-Headless.*Parallel*' \
  || status=1
if ls "$report"/race.* >/dev/null 2>&1 && grep -l "WARNING: ThreadSanitizer" "$report"/race.* >/dev/null; then
  echo "ThreadSanitizer reported:" >&2
  grep -h -A30 "WARNING: ThreadSanitizer" "$report"/race.* >&2
  status=1
else
  echo "ThreadSanitizer: no data race reported." >&2
fi
exit $status
