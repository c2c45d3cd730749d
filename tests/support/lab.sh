#!/bin/bash
# A small internet out of network namespaces, for the network tests:
#   lab.sh ID FOLDER
# builds it, prints one line ("ready", or "skip: why", or "failed: why"), then keeps it until
# its standard input ends (the test closed it, or died) or a signal comes, and tears it all
# down: the services it started, every namespace named lcID-*, and FOLDER (the services' logs
# and the tests' own) unless the lab failed to start or LIGHTCYCLE_KEEP_LAB is set.
#
# WAN (lcID-wan): a bridge on 5.5.5.0/24 with coturn (STUN and TURN, long-term credentials,
# lab:labpass, realm lab) on 5.5.5.1:3478 and 5.5.5.2:3478, mosquitto on 5.5.5.1:1883, and a
# default route into a veth of its own (a relay's first send to an unroutable peer otherwise
# fails and that allocation relays nothing more).
# For each side S (h: the host's, j: the joiner's; n = 1, 2) and each kind K (index k):
#   router lcID-rS-K: WAN 5.5.5.(10n+k), LAN 10.n.k.1/24, masquerading behind a home
#   router's firewall (nothing NEW from the WAN on INPUT or FORWARD);
#   endpoint lcID-S-K: 10.n.k.2/24, default route via the router.
# Kinds: default (Linux masquerade: the port kept, filtering by address and port), symmetric
# (--random-fully), upnp (miniupnpd, UPnP-IGD and NAT-PMP, on the legacy iptables it needs),
# cgn (an ISP router lcID-iS-cgn on 5.5.5.(10n+3) with 100.64.n.0/24 inside, and the home
# router behind it at 100.64.n.2), relayonly (UDP from the LAN dropped except to 5.5.5.1:3478).
set -u
id="$1"
folder="$2"
prefix="lc$id"
kinds=(default symmetric upnp cgn relayonly)
pids=()
keep="${LIGHTCYCLE_KEEP_LAB:-}"

namespaces() { ip netns list 2>/dev/null | awk '{print $1}' | grep "^$prefix-" || true; }

teardown() {
    trap - EXIT INT TERM HUP
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for ns in $(namespaces); do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    for ns in $(namespaces); do ip netns del "$ns" 2>/dev/null; done
    case "$folder" in
    /tmp/lightcycle-lab-*) [ -n "$keep" ] || rm -rf "$folder" ;;
    esac
}

fail() {
    echo "failed: $*"
    keep=1
    teardown
    exit 1
}

if ! ip netns add "$prefix-probe" 2>/dev/null; then
    echo "skip: network namespaces are not allowed here (needs root or CAP_NET_ADMIN)"
    exit 0
fi
ip netns del "$prefix-probe"
for tool in turnserver mosquitto miniupnpd iptables iptables-legacy; do
    if ! command -v "$tool" >/dev/null; then
        echo "skip: $tool is not installed (make deps installs the lab's programs)"
        exit 0
    fi
done
trap teardown EXIT INT TERM HUP
mkdir -p "$folder" || fail "cannot make $folder"

nsexec() { ip netns exec "$@"; }

new_namespace() {
    ip netns add "$1" || fail "ip netns add $1"
    ip -n "$1" link set lo up
    nsexec "$1" sysctl -qw net.ipv4.ip_forward=1
}

# A veth from namespace A (named ifa) to namespace B (named ifb).
link() {
    ip -n "$1" link add name "$2" type veth peer name "$4" netns "$3" || fail "veth $1 $3"
    ip -n "$1" link set "$2" up
    ip -n "$3" link set "$4" up
}

wan="$prefix-wan"
new_namespace "$wan"
ip -n "$wan" link add name br0 type bridge || fail "bridge"
ip -n "$wan" link set br0 up
ip -n "$wan" addr add 5.5.5.1/24 dev br0
ip -n "$wan" addr add 5.5.5.2/24 dev br0
ip -n "$wan" link add name void0 type veth peer name void1
ip -n "$wan" link set void0 up
ip -n "$wan" link set void1 up
ip -n "$wan" route add default dev void0

port=0
# A router's WAN side on the bridge: its namespace, its interface name there, its address.
attach_wan() {
    port=$((port + 1))
    link "$1" wan0 "$wan" "p$port"
    ip -n "$wan" link set "p$port" master br0
    ip -n "$1" addr add "$2/24" dev wan0
    ip -n "$1" route add default via 5.5.5.1
}

# The home router's firewall and masquerade, with the nftables iptables or the legacy one.
home_firewall() {
    local ns="$1" tool="$2"
    nsexec "$ns" "$tool" -A INPUT -i wan0 -m conntrack --ctstate NEW -j DROP
    nsexec "$ns" "$tool" -A FORWARD -i wan0 -m conntrack --ctstate NEW -j DROP
}

build_router() {
    local side="$1" n="$2" k="$3" kind="${kinds[$3]}"
    local router="$prefix-r$side-$kind" pc="$prefix-$side-$kind"
    local wan_address="5.5.5.$((10 * n + k))"
    new_namespace "$router"
    new_namespace "$pc"
    if [ "$kind" = cgn ]; then
        local isp="$prefix-i$side-$kind"
        new_namespace "$isp"
        attach_wan "$isp" "$wan_address"
        link "$isp" lan0 "$router" wan0
        ip -n "$isp" addr add "100.64.$n.1/24" dev lan0
        ip -n "$router" addr add "100.64.$n.2/24" dev wan0
        ip -n "$router" route add default via "100.64.$n.1"
        nsexec "$isp" iptables -t nat -A POSTROUTING -o wan0 -j MASQUERADE
        home_firewall "$isp" iptables
    else
        attach_wan "$router" "$wan_address"
    fi
    link "$router" lan0 "$pc" eth0
    ip -n "$router" addr add "10.$n.$k.1/24" dev lan0
    ip -n "$pc" addr add "10.$n.$k.2/24" dev eth0
    ip -n "$pc" route add default via "10.$n.$k.1"
    case "$kind" in
    default | cgn)
        nsexec "$router" iptables -t nat -A POSTROUTING -o wan0 -j MASQUERADE
        home_firewall "$router" iptables
        ;;
    symmetric)
        nsexec "$router" iptables -t nat -A POSTROUTING -o wan0 -j MASQUERADE --random-fully
        home_firewall "$router" iptables
        ;;
    relayonly)
        nsexec "$router" iptables -A FORWARD -i lan0 -p udp -d 5.5.5.1 --dport 3478 -j ACCEPT
        nsexec "$router" iptables -A FORWARD -i lan0 -p udp -j DROP
        nsexec "$router" iptables -t nat -A POSTROUTING -o wan0 -j MASQUERADE
        home_firewall "$router" iptables
        ;;
    upnp)
        # miniupnpd-iptables sees only the legacy tables: everything of this router is there.
        local l=iptables-legacy
        nsexec "$router" $l -t nat -N MINIUPNPD
        nsexec "$router" $l -t nat -A PREROUTING -i wan0 -j MINIUPNPD
        nsexec "$router" $l -t nat -N MINIUPNPD-POSTROUTING
        nsexec "$router" $l -t nat -A POSTROUTING -o wan0 -j MINIUPNPD-POSTROUTING
        nsexec "$router" $l -t nat -A POSTROUTING -o wan0 -j MASQUERADE
        nsexec "$router" $l -N MINIUPNPD
        nsexec "$router" $l -A FORWARD -i wan0 ! -o wan0 -j MINIUPNPD
        home_firewall "$router" $l
        local conf="$folder/miniupnpd-$side.conf"
        cat >"$conf" <<EOF
ext_ifname=wan0
listening_ip=lan0
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=4b1d0c3e-5a7f-4e2b-9c1d-00000000000$n
allow 1024-65535 10.$n.$k.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
        nsexec "$router" miniupnpd -f "$conf" -d -P "$folder/miniupnpd-$side.pid" \
            >"$folder/miniupnpd-$side.log" 2>&1 &
        pids+=($!)
        ;;
    esac
}

for k in "${!kinds[@]}"; do
    build_router h 1 "$k"
    build_router j 2 "$k"
done

cat >"$folder/mosquitto.conf" <<EOF
listener 1883 5.5.5.1
allow_anonymous true
persistence false
log_dest stdout
EOF
nsexec "$wan" mosquitto -c "$folder/mosquitto.conf" >"$folder/mosquitto.log" 2>&1 &
pids+=($!)
nsexec "$wan" turnserver -n --listening-ip=5.5.5.1 --listening-ip=5.5.5.2 --relay-ip=5.5.5.1 \
    --realm=lab --lt-cred-mech --user=lab:labpass --no-tls --no-dtls --no-cli \
    --pidfile="$folder/turnserver.pid" --userdb="$folder/turndb" --log-file=stdout --simple-log \
    >"$folder/turnserver.log" 2>&1 &
pids+=($!)

listening() { nsexec "$1" ss -Hlnu"${3:-}" | grep -q "$2"; }
for _ in $(seq 100); do
    if listening "$wan" "5.5.5.1:3478" && listening "$wan" "5.5.5.2:3478" &&
        listening "$wan" "5.5.5.1:1883" t &&
        listening "$prefix-rh-upnp" ":5351" && listening "$prefix-rj-upnp" ":5351"; then
        echo ready
        # Kept until the test closes our standard input.
        while read -r _; do :; done
        exit 0
    fi
    sleep 0.1
done
fail "the lab's services did not start (logs in $folder)"
