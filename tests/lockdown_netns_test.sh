#!/usr/bin/env bash
# The lockdown's rules as the kernel applies them. Two network namespaces of the test's own,
# joined by a veth pair and to nothing else: "inside" runs zelvan-firewall, "outside" counts what
# arrives for each of its addresses. Nothing is routed anywhere but to the other namespace.
#
#   lockdown_netns_test.sh FIREWALL_HELPER
set -euo pipefail
helper=$1
skip=77

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: network namespaces need root"
    exit $skip
fi
for tool in ip nft python3 setcap setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (tools/install-deps.sh)"
        exit $skip
    fi
done

inside=zl-in-$$
outside=zl-out-$$
dir=$(mktemp -d)
cleanup() {
    ip netns del "$inside" 2>/dev/null || true
    ip netns del "$outside" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
if ! ip netns add "$inside" 2>/dev/null || ! ip netns add "$outside" 2>/dev/null; then
    echo "SKIP: network namespaces cannot be made here"
    exit $skip
fi
at_in() { ip netns exec "$inside" "$@"; }
at_out() { ip netns exec "$outside" "$@"; }

ip link add vin netns "$inside" type veth peer name vout netns "$outside"
at_in ip link set lo up
at_in ip link set vin up
at_out ip link set lo up
at_out ip link set vout up
at_in ip addr add 192.168.77.2/24 dev vin
at_in ip addr add 2001:db8::10/64 dev vin nodad
at_in ip addr add fd00:77::2/64 dev vin nodad
at_in ip route add default via 192.168.77.1
at_in ip -6 route add default via 2001:db8::1
# The outside: a LAN host, the server, another address, a resolver (IPv4 and IPv6 each).
at_out ip addr add 192.168.77.1/24 dev vout
for address in 198.51.100.1 198.51.100.2 203.0.113.53; do
    at_out ip addr add $address/32 dev vout
done
for address in 2001:db8::1 2001:db8::2 2001:db8::53; do
    at_out ip addr add $address/64 dev vout nodad
done
at_out ip addr add fd00:77::1/64 dev vout nodad

# One named counter per destination and protocol, counted as packets arrive outside.
targets=(server4:198.51.100.1 other4:198.51.100.2 lan4:192.168.77.1 dns4:203.0.113.53
         server6:2001:db8::1 other6:2001:db8::2 lan6:fd00:77::1 dns6:2001:db8::53)
{
    echo "table inet count {"
    for target in "${targets[@]}"; do
        name=${target%%:*}
        echo "counter ${name}_tcp {}"
        echo "counter ${name}_udp {}"
    done
    echo "chain input { type filter hook input priority 0;"
    for target in "${targets[@]}"; do
        name=${target%%:*} address=${target#*:} family=ip
        [[ $address == *:* ]] && family=ip6
        port=9
        [[ $name == dns* ]] && port=53
        echo "$family daddr $address tcp dport $port counter name ${name}_tcp"
        echo "$family daddr $address udp dport $port counter name ${name}_udp"
    done
    echo "}"
    echo "}"
} | at_out nft -f -

# Sends one TCP connection attempt and one UDP datagram to each target, from inside.
send_all() {
    at_in python3 - "${targets[@]}" <<'PY'
import socket, sys
for target in sys.argv[1:]:
    name, address = target.split(":", 1)
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    port = 53 if name.startswith("dns") else 9
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        s = socket.socket(family, kind)
        s.settimeout(0.3)
        try:
            if kind == socket.SOCK_STREAM:
                s.connect((address, port))
            else:
                s.sendto(b"x", (address, port))
        except OSError:
            pass  # refused, timed out or dropped: the counters tell which
        s.close()
PY
    sleep 0.2
}

reset_counters() { at_out nft reset counters table inet count >/dev/null; }
count() { at_out nft list counter inet count "$1" | awk '/packets/ {print $2}'; }

failures=0
# expect "what" NAME... : each counter non-zero (pass) or zero (drop).
expect() {
    local want=$1 name got
    shift
    for name in "$@"; do
        for proto in tcp udp; do
            got=$(count "${name}_$proto")
            if { [ "$want" = pass ] && [ "$got" -eq 0 ]; } ||
               { [ "$want" = drop ] && [ "$got" -ne 0 ]; }; then
                echo "FAIL ($round): ${name} $proto should $want, $got packets arrived"
                failures=$((failures + 1))
            fi
        done
    done
}
request() {
    printf 'zelvan-firewall 1\n%b' "$1"
}
servers='server 198.51.100.1\nserver 2001:db8::1\n'

round="before any block"
reset_counters
send_all
expect pass server4 other4 lan4 dns4 server6 other6 lan6 dns6

# The helper as it is installed: an ordinary user's program with CAP_NET_ADMIN as a file
# capability, which it has to hand on to nft.
chmod 755 "$dir"
cp "$helper" "$dir/zelvan-firewall"
setcap cap_net_admin+ep "$dir/zelvan-firewall"
as_user() { at_in setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
expect_status() {
    [ "$(request 'block status\n' | as_user "$dir/zelvan-firewall")" = "$1" ] ||
        { echo "FAIL: status is not \"$1\" ($round)"; failures=$((failures + 1)); }
}

round="block, LAN not allowed"
request "block on\nallow-lan no\n$servers" | as_user "$dir/zelvan-firewall"
expect_status on
reset_counters
send_all
expect pass server4 server6
expect drop other4 other6 dns4 dns6 lan4 lan6

round="block, LAN allowed"
request "block on\nallow-lan yes\n$servers" | as_user "$dir/zelvan-firewall"
reset_counters
send_all
expect pass server4 server6 lan4 lan6
expect drop other4 other6 dns4 dns6

round="refused request"
if request "block on\nallow-lan yes\nserver 0.0.0.0/0\n" |
    as_user "$dir/zelvan-firewall" 2>/dev/null; then
    echo "FAIL: a prefix was taken for a server address"
    failures=$((failures + 1))
fi
reset_counters
send_all
expect drop other4 other6

round="block off"
request 'block off\n' | as_user "$dir/zelvan-firewall"
expect_status off
reset_counters
send_all
expect pass server4 other4 lan4 dns4 server6 other6 lan6 dns6

round="off twice"
request 'block off\n' | as_user "$dir/zelvan-firewall" ||
    { echo "FAIL: a second \"off\" failed"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "lockdown holds in every round"
exit $((failures > 0))
