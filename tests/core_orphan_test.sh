#!/usr/bin/env bash
# Kills the application with SIGKILL while it runs contained cores and checks that no core is
# left. Done with a plain core binary and with a copy that carries file capabilities (which makes
# the kernel drop the parent-death signal, so only the guard can end it).
#
#   core_orphan_test.sh LAUNCHER ENGINE_HOST FAKE_CORE
#
# LAUNCHER starts three bare cores with parts of the containment left out on purpose; ENGINE_HOST
# runs the real engine: a connection and two latency probes.
set -euo pipefail
launcher=$1
engine_host=$2
fake_core=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A process that is gone or a zombie (nobody may reap orphans in a container) counts as ended.
alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# run CORE MODE EXPECT [USER]: starts 3 cores (as USER when given), kills the application,
# expects the cores "gone" or "left". MODE "engine" runs the engine host, any other the launcher.
# With named=1 it also kills, as `pkill -KILL -f zelvan` would, every process of the round whose
# command line holds the application's name (the round is a session of its own, so nothing else
# on the machine is touched).
named=0
run() {
    local core=$1 mode=$2 expect=$3 user=${4:-} piddir pid launcher_pid pids left=0 as_user=()
    local command=("$launcher" "$core")
    piddir=$(mktemp -d -p "$dir")
    if [ -n "$user" ]; then
        chown "$user" "$piddir"
        as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
    fi
    if [ "$mode" = engine ]; then
        command=("$engine_host" "$core" "$piddir")
    else
        command+=("$piddir" 3 "$mode")
    fi
    setsid "${as_user[@]}" "${command[@]}" >"$piddir/out" 2>&1 &
    launcher_pid=$!
    for _ in $(seq 100); do
        grep -q ready "$piddir/out" 2>/dev/null && [ "$(ls "$piddir"/core-*.pid 2>/dev/null | wc -l)" -eq 3 ] && break
        sleep 0.05
    done
    if ! grep -q ready "$piddir/out"; then
        echo "$mode: the launcher did not start its cores"; cat "$piddir/out"; return 1
    fi
    pids=$(for f in "$piddir"/core-*.pid; do echo "$(cat "$f")"; done)
    # killall is faster than a guard is woken: its victims go first here, for certain.
    if [ "$named" = 1 ]; then
        pkill -KILL -s "$launcher_pid" -f zelvan || true
    fi
    kill -KILL "$launcher_pid"
    wait "$launcher_pid" 2>/dev/null || true
    for _ in $(seq 40); do
        left=0
        for pid in $pids; do alive "$pid" && left=$((left + 1)); done
        [ "$left" -eq 0 ] && break
        sleep 0.05
    done
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    [ "$(echo "$pids" | wc -w)" -eq 3 ]
    if [ "$expect" = gone ] && [ "$left" -ne 0 ]; then
        echo "$(basename "$core") $mode: $left of 3 cores outlived the application"; return 1
    fi
    if [ "$expect" = left ] && [ "$left" -eq 0 ]; then
        echo "$(basename "$core") $mode: expected the cores to survive without a guard"; return 1
    fi
    echo "$(basename "$core") $mode: cores $expect after SIGKILL of the application" \
        "$([ "$named" = 1 ] && echo "and of everything named like it")"
}

run "$fake_core" full gone
run "$fake_core" guard-only gone
run "$fake_core" engine gone

if [ "$(id -u)" -ne 0 ] || ! command -v setcap >/dev/null || ! command -v setpriv >/dev/null; then
    echo "SKIP: the file-capability round needs root, setcap (libcap2-bin) and setpriv"
    exit 0
fi
# The kernel drops the parent-death signal only when the exec grants capabilities the caller
# lacks, so the application runs as an ordinary user here, as it does on a desktop.
chmod 755 "$dir"
capable="$dir/capable_core"
cp "$fake_core" "$capable"
setcap cap_net_admin+ep "$capable"
getcap "$capable" | grep -q cap_net_admin
# Without the guard such a core survives; otherwise the last round would prove nothing.
run "$capable" pdeathsig-only left nobody
run "$capable" full gone nobody
run "$capable" engine gone nobody
# Whoever ends everything named like the application must leave the guard to end the core.
named=1
run "$capable" full gone nobody
run "$capable" engine gone nobody
