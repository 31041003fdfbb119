#!/usr/bin/env bash
# Kills a process in the middle of store writes, again and again, and checks after every kill
# that the store still holds one complete, readable value.
set -euo pipefail
writer=$1
rounds=${2:-150}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$writer" "$dir" once
for ((i = 1; i <= rounds; i++)); do
    "$writer" "$dir" loop &
    pid=$!
    sleep "0.0$((RANDOM % 90 + 10))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    if ! "$writer" "$dir" check; then
        echo "round $i: the store was damaged by a kill"
        exit 1
    fi
done
leftovers=$(find "$dir" -name '.subscriptions.*' | wc -l)
echo "$rounds kills, store intact every time ($leftovers unfinished temporary files left behind)"
