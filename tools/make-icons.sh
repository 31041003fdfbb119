#!/usr/bin/env bash
# Renders assets/logo_mark.svg into the committed icons: the Linux theme PNGs under
# packaging/linux/icons/hicolor and the Windows icon assets/zelvan.ico. Run after changing the logo
# and commit what changed. Builds the zelvan-make-icons tool in BUILD_DIR (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build/default}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target zelvan-make-icons
"$build_dir/host/zelvan-make-icons" assets/logo_mark.svg packaging/linux/icons/hicolor assets/zelvan.ico
echo "icons written; review and commit packaging/linux/icons and assets/zelvan.ico"
