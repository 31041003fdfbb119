#!/usr/bin/env bash
# Installs what is missing, builds Zelvan and starts the window; arguments go to the program
# (--data-dir DIR, deep links).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/host/zelvan "$@"
