#!/usr/bin/env bash
# Checks that every C++ source and header of the project is formatted by its .clang-format:
# lists the files clang-format would change and exits non-zero when there are any. Changes
# nothing; `clang-format -i FILE` formats a listed file. Build folders are not looked at.
#
# The formatting is that of Debian's clang-format 14 (another version may format some
# lines differently); VELMORA_CLANG_FORMAT names another binary.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$VELMORA_TOP"

if [ -z "${VELMORA_CLANG_FORMAT:-}" ]; then
  velmora_install clang-format
  VELMORA_CLANG_FORMAT="$(command -v clang-format-14 || command -v clang-format)"
fi
version="$("$VELMORA_CLANG_FORMAT" --version)"
if [[ "$version" != *"version 14."* ]]; then
  echo "check_format: $version is not clang-format 14; its results may differ" >&2
fi
# A .clang-format it cannot read would otherwise list every file.
"$VELMORA_CLANG_FORMAT" --dump-config >/dev/null

# The project's files: in a git checkout those it tracks or would track (not the ignored
# build folders), otherwise every file outside the build folders.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . \( -path './build*' -o -path './.git' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

# One clang-format per file, in parallel: a file that would change prints its name.
unformatted="$(sources | xargs -0 -r -n 1 -P "$(nproc)" sh -c \
  '"$0" --dry-run -Werror --ferror-limit=1 "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' \
  "$VELMORA_CLANG_FORMAT" | sort)"

if [ -n "$unformatted" ]; then
  count="$(printf '%s\n' "$unformatted" | wc -l)"
  echo "$count file(s) are not formatted by .clang-format (clang-format -i FILE):" >&2
  printf '%s\n' "$unformatted" >&2
  exit 1
fi
echo "Every C++ file is formatted by .clang-format." >&2
