#!/usr/bin/env bash
# The committed Windows icon (tools/make-icons.sh writes it) holds every size Windows asks for,
# each 32 bits per pixel, and every image lies inside the file.
# Usage: windows_icon_test.sh ICO_FILE
set -euo pipefail
ico=$1
length=$(stat -c %s "$ico")
read_le() {  # read_le OFFSET BYTES: an unsigned little-endian number
    od -An -tu"$2" -j"$1" -N"$2" --endian=little "$ico" | tr -d ' '
}
[ "$(read_le 0 2)" = 0 ] && [ "$(read_le 2 2)" = 1 ] || { echo "FAIL: not an icon file"; exit 1; }
count=$(read_le 4 2)
sizes=()
for ((at = 0; at < count; at++)); do
    entry=$((6 + 16 * at))
    width=$(read_le "$entry" 1)
    [ "$width" = 0 ] && width=256
    bits=$(read_le $((entry + 6)) 2)
    bytes=$(read_le $((entry + 8)) 4)
    offset=$(read_le $((entry + 12)) 4)
    [ "$bits" = 32 ] || { echo "FAIL: the ${width} px image has $bits bits per pixel"; exit 1; }
    [ $((offset + bytes)) -le "$length" ] || { echo "FAIL: the ${width} px image runs past the end"; exit 1; }
    sizes+=("$width")
done
expected="16 20 24 32 40 48 64 96 128 256"
[ "${sizes[*]}" = "$expected" ] || { echo "FAIL: sizes are '${sizes[*]}', expected '$expected'"; exit 1; }
echo "windows icon: $count images, 32 bits each"
