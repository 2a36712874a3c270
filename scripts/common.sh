#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, configure and build.
set -euo pipefail

VELMORA_TOP="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELMORA_BUILD="${VELMORA_BUILD:-$VELMORA_TOP/build}"

VELMORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libgl-dev
  libsqlite3-dev sqlite3 libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libxlsxwriter-dev python3-openpyxl
  postgresql postgresql-client libpq-dev
  unixodbc unixodbc-dev odbc-postgresql
  xdg-utils
  clang-format  # scripts/check_format.sh: the formatting of .clang-format is clang-format 14's
)

# The sanitizer and fuzzing builds (scripts/sanitize.sh, scripts/fuzz.sh): clang, its
# sanitizer and libFuzzer runtimes, and llvm-symbolizer for readable reports.
VELMORA_CHECK_PACKAGES=(clang libclang-rt-14-dev llvm)

velmora_install_packages() {
  velmora_install "${VELMORA_PACKAGES[@]}"
}

# Installs the packages named that are missing.
velmora_install() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

velmora_build() {
  local type="${VELMORA_BUILD_TYPE:-RelWithDebInfo}"
  # Configure every time: cheap, and it picks up subsystem folders that appeared since.
  cmake -S "$VELMORA_TOP" -B "$VELMORA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  # Build output goes to stderr: the standard output stays the program's own (scripts read
  # the command line's results from it).
  cmake --build "$VELMORA_BUILD" --parallel "$(nproc)" >&2
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer and the libFuzzer
# targets, in its own folder (shared by sanitize.sh and fuzz.sh): configured here; the
# callers build what they need.
VELMORA_CHECK_BUILD="${VELMORA_CHECK_BUILD:-$VELMORA_TOP/build-sanitize}"
velmora_configure_checks() {
  cmake -S "$VELMORA_TOP" -B "$VELMORA_CHECK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_SANITIZE=address,undefined -DVELMORA_FUZZ=ON >/dev/null
}
