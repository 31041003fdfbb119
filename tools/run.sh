#!/usr/bin/env bash
# Installs what is missing, builds Zelvan and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/cli/zelvan-cli "$@"
