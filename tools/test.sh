#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows job (the Qt-free parts
# cross-built with mingw-w64 and run under wine64). `--quick` runs the normal build only,
# `--windows` the Windows job only.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(default asan windows-cross)
case "${1:-}" in
--quick) presets=(default) ;;
--windows) presets=(windows-cross) ;;
esac

tools/install-deps.sh
for preset in "${presets[@]}"; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset tests"
    ctest --preset "$preset"
done
