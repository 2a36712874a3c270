#!/usr/bin/env bash
# Builds Velmora and every test with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, build-sanitize/) and runs the tests through CTest; exits non-zero when a test
# fails or a sanitizer reports (every report ends its program: halt_on_error and no
# recovery from undefined behaviour). Arguments go to ctest.
#
# Leak detection is on (detect_leaks=1): the whole suite runs clean under LeakSanitizer;
# the only suppression (scripts/lsan.supp) is psqlODBC's own leak of prepared statements,
# inside the driver, so any leak it reports in the program is new.
set -euo pipefail
source "$(dirname "$0")/common.sh"
velmora_install_packages
velmora_install "${VELMORA_CHECK_PACKAGES[@]}"
velmora_configure_checks
cmake --build "$VELMORA_CHECK_BUILD" --parallel "$(nproc)" >&2

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$VELMORA_TOP/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"
cd "$VELMORA_CHECK_BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1800 "$@"
