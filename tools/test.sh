#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer. `--quick` runs the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(default asan)
[ "${1:-}" = "--quick" ] && presets=(default)

tools/install-deps.sh
for preset in "${presets[@]}"; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset tests"
    ctest --preset "$preset"
done
