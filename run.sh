#!/usr/bin/env bash
# Builds Velmora and starts it; every argument is passed on to the program.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
velmora_install_packages
velmora_build
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$VELMORA_BUILD/bin/velmora" "$@"
