#!/usr/bin/env bash
# Peak memory of `zelvan-cli add` per megabyte of a subscription's body, for bodies of 10, 50
# and 100 MB of share links served on 127.0.0.1 (larger than the size limit: refused, read only
# up to it). Needs python3 and GNU time.
# Usage: bench/download_memory.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/default}/cli/zelvan-cli")
[ -x "$cli" ] || { echo "build zelvan-cli first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill "${server:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/www"
for mb in 10 50 100; do
    python3 - "$work/www/$mb" "$mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
with open(path, "w") as out:
    written, i = 0, 0
    while written < mb * 1000 * 1000:
        line = f"trojan://secret{i}@h{i % 9000}.example:443?security=tls&sni=s.example#Server {i}\n"
        out.write(line)
        written += len(line)
        i += 1
PY
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
server=$!
sleep 1

printf '%-8s %-12s %-14s %s\n' body "peak RSS" "per MB body" outcome
for mb in 10 50 100; do
    data="$work/data-$mb"
    mkdir "$data"
    printf '{"language":"en"}' >"$data/settings"
    outcome=$( { /usr/bin/time -f '%M' -o "$work/rss" "$cli" --data-dir "$data" add \
        "http://127.0.0.1:$port/$mb" 2>&1 || true; } | tail -1)
    kib=$(cat "$work/rss" | tail -1)
    awk -v mb="$mb" -v kib="$kib" -v outcome="$outcome" \
        'BEGIN { printf "%-8s %-12s %-14s %s\n", mb " MB", sprintf("%.0f MiB", kib / 1024), sprintf("%.2f MiB", kib / 1024 / mb), outcome }'
done
