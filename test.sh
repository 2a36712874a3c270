#!/usr/bin/env bash
# Builds Velmora and runs every test; exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
velmora_install_packages
velmora_build
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$VELMORA_BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
