#!/usr/bin/env bash
# Renders the window in every prepared state, theme and language to PNG files under Xvfb with
# OpenGL (llvmpipe): the software renderer draws some Material backgrounds wrongly.
# Usage: tools/screenshot.sh [OUT_DIR]   (default build/screenshots)
# Needs the zelvan-screenshot target built in BUILD_DIR (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
# Run the whole script inside one X server.
if [ -z "${ZELVAN_SCREENSHOT_X:-}" ]; then
    ZELVAN_SCREENSHOT_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" "$0" "$@"
fi
build_dir=${BUILD_DIR:-build/default}
out_dir=$(realpath -m "${1:-build/screenshots}")
runner="$build_dir/host/zelvan-screenshot"
[ -x "$runner" ] || { echo "build the zelvan-screenshot target in $build_dir first" >&2; exit 1; }
mkdir -p "$out_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- sample data, written straight into the store (one file per key)
servers_nordic='[
 {"name":"🇫🇮 Helsinki","link":"vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@fi1.example.invalid:443?security=reality&type=tcp&sni=www.example.com&pbk=abc&fp=chrome#Helsinki","json":null,"description":null,"ping":48},
 {"name":"🇩🇪 Frankfurt","link":"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@de1.example.invalid:8388#Frankfurt","json":null,"description":null,"ping":299},
 {"name":"🇳🇱 Amsterdam — very long server name that does not fit on one line","link":"trojan://secret@nl1.example.invalid:443?security=tls&type=ws&path=%2Fws#Amsterdam","json":null,"description":null,"ping":300},
 {"name":"🇺🇸 New York","link":"vmess://eyJ2IjoiMiIsInBzIjoiTlkiLCJhZGQiOiJ1czEuZXhhbXBsZS5pbnZhbGlkIiwicG9ydCI6IjQ0MyIsImlkIjoiN2YxYzJlNGEtMWIyYy00ZDVlLThmOTAtMTIzNDU2Nzg5YWJjIiwibmV0Ijoid3MiLCJ0bHMiOiJ0bHMifQ==","json":null,"description":null,"ping":-1},
 {"name":"","link":"vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@x.example.invalid:443?type=grpc&security=tls","json":null,"description":"Reserve line","ping":null},
 {"name":"🇸🇪 Stockholm (JSON)","link":null,"json":"{\"outbounds\":[{\"tag\":\"proxy\",\"protocol\":\"trojan\",\"settings\":{\"servers\":[{\"address\":\"se1.example.invalid\",\"port\":443,\"password\":\"secret\"}]},\"streamSettings\":{\"network\":\"ws\",\"security\":\"tls\",\"wsSettings\":{\"path\":\"/ws\"}}}]}","description":null,"ping":87}
]'
subs_json='[
 {"id":"nordic000001","url":"https://sub.example.invalid/nordic","name":"Nordic Premium","lockedLink":false,
  "expiresAt":"2027-03-05T00:00:00.000Z","upload":1395864371,"download":11918534246,"total":53687091200,
  "updatedAt":null,"servers":'"$servers_nordic"',"announce":"Maintenance on Friday, 02:00–03:00 UTC. <b>Not bold</b>",
  "supportUrl":null,"provider":{"provider":"nordic","name":"Nordic","renew_url":"https://nordic.example.invalid/renew",
  "support_url":"https://t.me/nordic_support","domains":[],"lock":false,"star":true,"support_allowed":true,
  "hide_catalog":false,"limited":false,"revoked":false,"exp":0}},
 {"id":"expired00001","url":"https://sub.example.invalid/old","name":"Old seller (locked)","lockedLink":true,
  "expiresAt":"2025-11-01T00:00:00.000Z","upload":0,"download":5368709120,"total":0,"updatedAt":null,
  "servers":[{"name":"🇵🇱 Warsaw","link":"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@pl1.example.invalid:8388#Warsaw","json":null,"description":null,"ping":null}],
  "announce":null,"supportUrl":null,"provider":{"provider":"old","name":"Old","renew_url":"https://old.example.invalid/renew",
  "support_url":null,"domains":[],"lock":true,"star":false,"support_allowed":false,"hide_catalog":false,
  "limited":false,"revoked":false,"exp":0}},
 {"id":"emptysub0001","url":"https://sub.example.invalid/empty","name":"Empty subscription","lockedLink":false,
  "expiresAt":null,"upload":0,"download":0,"total":0,"updatedAt":null,"servers":[],"announce":null,
  "supportUrl":null,"provider":null}
]'

# seed DIR LANG THEME KIND: KIND is firstrun, empty, subs or broken (an unreadable store).
seed() {
    local dir=$1 lang=$2 theme=$3 kind=$4
    mkdir -p "$dir" && chmod 700 "$dir"
    printf '{"language":"%s","theme":"%s"}' "$lang" "$theme" >"$dir/settings"
    case $kind in
        empty) printf '1' >"$dir/onboarded" ;;
        subs)
            printf '1' >"$dir/onboarded"
            printf '%s' "$subs_json" >"$dir/subscriptions"
            printf 'nordic000001|0' >"$dir/selected"
            ;;
        broken) mkdir -p "$dir/subscriptions" ;;  # a folder where a value should be
    esac
}

# The window as a user sees it: run as root (a container, CI), it would warn on every screen that
# it runs as root, so it runs as nobody then.
as_user=()
runtime="$work/runtime"
mkdir -m 700 "$runtime"
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chmod 755 "$work"
    chown nobody "$runtime"
    if [ -n "${XAUTHORITY:-}" ]; then  # xvfb-run's key to the display, readable by root alone
        cp "$XAUTHORITY" "$runtime/xauthority"
        chown nobody "$runtime/xauthority"
        export XAUTHORITY="$runtime/xauthority"
    fi
fi

shoot() {  # NAME LANG THEME KIND SCENE [WIDTHxHEIGHT]
    local name=$1 dir="$work/$1" size=()
    [ -z "${6:-}" ] || size=(-qwindowgeometry "$6")  # Qt's own option for the first window
    seed "$dir" "$2" "$3" "$4"
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody "$dir"
    XDG_RUNTIME_DIR="$runtime" QT_QUICK_BACKEND= QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
        "${as_user[@]}" "$runner" "${size[@]}" --data-dir "$dir" --out "$runtime/$name.png" --scene "$5"
    mv "$runtime/$name.png" "$out_dir/$name.png"
    echo "$out_dir/$name.png"
}

run_all() {
    for lang in en ru; do
        for theme in dark light; do
            shoot "firstrun-$lang-$theme" "$lang" "$theme" firstrun idle
            shoot "empty-$lang-$theme" "$lang" "$theme" empty idle
            shoot "home-$lang-$theme" "$lang" "$theme" subs idle
            shoot "connected-$lang-$theme" "$lang" "$theme" subs connected
            shoot "home-wide-$lang-$theme" "$lang" "$theme" subs idle 1400x900
        done
        shoot "connecting-$lang-dark" "$lang" dark subs connecting
        shoot "connect-error-$lang-dark" "$lang" dark subs connect-error
        shoot "connect-error-$lang-light" "$lang" light subs connect-error
        shoot "pinging-$lang-dark" "$lang" dark subs pinging
        shoot "message-$lang-light" "$lang" light subs message
        shoot "error-$lang-dark" "$lang" dark broken idle
        shoot "catalog-$lang-dark" "$lang" dark empty catalog
        shoot "catalog-$lang-light" "$lang" light firstrun catalog
        shoot "add-$lang-dark" "$lang" dark subs add
        shoot "add-error-$lang-light" "$lang" light empty add-error
        shoot "add-json-$lang-light" "$lang" light subs add-json
        shoot "add-json-error-$lang-dark" "$lang" dark firstrun add-json-error
        for theme in dark light; do
            shoot "settings-$lang-$theme" "$lang" "$theme" subs settings
            shoot "settings-all-$lang-$theme" "$lang" "$theme" subs settings-all
            shoot "routing-$lang-$theme" "$lang" "$theme" subs routing
            shoot "logs-$lang-$theme" "$lang" "$theme" subs logs
        done
        for form in vless-ws-tls vless-tcp-reality vmess-grpc-tls trojan-xhttp-tls ss hysteria2; do
            shoot "manual-$form-$lang-dark" "$lang" dark subs "manual-$form"
        done
        shoot "manual-vless-$lang-light" "$lang" light subs manual-vless
        shoot "manual-errors-$lang-light" "$lang" light subs manual-errors
        for theme in dark light; do
            shoot "details-fields-$lang-$theme" "$lang" "$theme" subs details-fields
            shoot "details-json-$lang-$theme" "$lang" "$theme" subs details-json
            shoot "details-locked-$lang-$theme" "$lang" "$theme" subs details-locked
            shoot "info-$lang-$theme" "$lang" "$theme" subs info
        done
        shoot "details-fields-json-$lang-dark" "$lang" dark subs details-fields-json
        shoot "licenses-$lang-light" "$lang" light subs licenses
        shoot "license-text-$lang-light" "$lang" light subs license-text
        shoot "license-text-$lang-dark" "$lang" dark subs license-text
        shoot "settings-language-$lang-light" "$lang" light subs language
        shoot "settings-reset-$lang-dark" "$lang" dark subs reset
        shoot "settings-edit-$lang-light" "$lang" light subs edit
        shoot "delete-$lang-dark" "$lang" dark subs delete
        shoot "delete-$lang-light" "$lang" light subs delete
        shoot "focus-$lang-dark" "$lang" dark subs focus
        shoot "focus-$lang-light" "$lang" light subs focus
        shoot "focus-manual-$lang-light" "$lang" light subs focus-manual
    done
}

# ONLY=PATTERN renders just the shots whose names match it (a shell pattern).
if [ -n "${ONLY:-}" ]; then
    eval "original_$(declare -f shoot)"
    shoot() { [[ $1 == $ONLY ]] && original_shoot "$@" || true; }
fi
run_all
