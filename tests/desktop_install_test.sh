#!/usr/bin/env bash
# The desktop program installs whole: `cmake --install` of the zelvan component into a fresh
# prefix gives the program (which starts from there), a launcher entry that validates and claims
# the link schemes, and the icon in every theme size.
# Usage: desktop_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --component zelvan --prefix "$prefix" >/dev/null

if [ -x "$prefix/bin/zelvan" ]; then
    if ! usage=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/zelvan" --help 2>&1) ||
        ! grep -q '^Usage: zelvan' <<<"$usage"; then
        fail "the installed program does not start: $usage"
    fi
else
    fail "bin/zelvan is missing or not executable"
fi

entry=$prefix/share/applications/zelvan.desktop
if [ -f "$entry" ]; then
    if ! command -v desktop-file-validate >/dev/null; then
        fail "desktop-file-validate is missing (tools/install-deps.sh installs desktop-file-utils)"
    elif ! report=$(desktop-file-validate "$entry" 2>&1) || [ -n "$report" ]; then
        fail "zelvan.desktop does not validate: $report"
    fi
    for line in 'Exec=zelvan %u' 'Icon=zelvan' 'Terminal=false' 'StartupWMClass=zelvan' \
        'MimeType=x-scheme-handler/zelvan;x-scheme-handler/happ;'; do
        grep -qxF "$line" "$entry" || fail "zelvan.desktop lacks '$line'"
    done
    # The install step indexes the schemes when the desktop's tool for that is there.
    if command -v update-desktop-database >/dev/null; then
        grep -q '^x-scheme-handler/zelvan=.*zelvan.desktop' \
            "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
            fail "x-scheme-handler/zelvan is not indexed after install"
    fi
else
    fail "share/applications/zelvan.desktop is missing"
fi

# A PNG's width and height, from its header.
png_size() {
    local bytes
    bytes=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/zelvan.png
    if [ ! -f "$icon" ]; then
        fail "icon ${size}x${size} is missing"
    elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
        fail "icon ${size}x${size} is $(png_size "$icon")"
    fi
done
cmp -s "$source/assets/logo_mark.svg" "$prefix/share/icons/hicolor/scalable/apps/zelvan.svg" ||
    fail "the scalable icon is not the logo"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "desktop install: every file in place"
