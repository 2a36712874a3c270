#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-sanitize/ beside the sanitizer tests) and runs each
# for VELMORA_FUZZ_SECONDS (30 by default) from its seed corpus fuzz/corpus/<target>.
# New inputs go to build-sanitize/fuzz-corpus/<target>; a crash, a sanitizer report or a
# failed property stops the run, saves the input in build-sanitize/fuzz-findings/ and
# makes the script exit non-zero. Arguments name the targets to run (default: all).
set -euo pipefail
source "$(dirname "$0")/common.sh"
velmora_install_packages
velmora_install "${VELMORA_CHECK_PACKAGES[@]}"
velmora_configure_checks
cmake --build "$VELMORA_CHECK_BUILD" --parallel "$(nproc)" --target velmora_fuzz_targets >&2

seconds="${VELMORA_FUZZ_SECONDS:-30}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(report_text_fuzz formula_fuzz sql_translate_fuzz
                                      group_pieces_fuzz secret_mask_fuzz)
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"
findings="$VELMORA_CHECK_BUILD/fuzz-findings"
mkdir -p "$findings"
status=0
for t in "${targets[@]}"; do
  corpus="$VELMORA_CHECK_BUILD/fuzz-corpus/$t"
  mkdir -p "$corpus"
  echo "== $t: ${seconds}s" >&2
  # Report definitions are a few kilobytes; the other inputs are short texts.
  max_len=4096
  [ "$t" = report_text_fuzz ] && max_len=65536
  if ! "$VELMORA_CHECK_BUILD/fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$t-" "$corpus" "$VELMORA_TOP/fuzz/corpus/$t" >&2; then
    echo "== $t: FINDING (input saved in $findings)" >&2
    status=1
  fi
done
exit $status
