#!/usr/bin/env bash
# A private test network: two network namespaces joined by a veth pair.
#
#   testnet.sh [-a ADDR]... [-6] [-2] [-d DEVICE_CMD] [--] HOST_CMD [ARG]...
#
# The host side is tvh0 (192.0.2.1/24) in its own namespace, the device side tvd0
# (192.0.2.2/24 and every -a ADDR) in another; multicast is on at both ends and on both
# loopbacks, IPv6 is off on the veth ends unless -6 is given. -2 adds a second pair, tvh1
# (203.0.113.1/24) beside tvh0 and tvd1 (203.0.113.2/24) beside tvd0, for a host with two
# interfaces; its multicast routes rank after the first pair's. link.sh beside this script
# pulls and plugs the "cable" of a host-side interface. DEVICE_CMD (a bash command line)
# runs in the device namespace in the background; HOST_CMD runs in the host namespace and its
# exit code is ours. Both see TESTNET_* variables naming the namespaces, interfaces and
# addresses. Everything is removed on exit, also on failure or signal. Needs root: exits 77
# (a skip for CTest) otherwise.
set -u

if [ "$(id -u)" != 0 ]; then
    echo "testnet: skipped, the private test network needs root" >&2
    exit 77
fi
if ! command -v ip >/dev/null; then
    echo "testnet: skipped, iproute2 is not installed" >&2
    exit 77
fi

extra_addrs=()
ipv6=0
second=0
device_cmd=""
while [ $# -gt 0 ]; do
    case "$1" in
        -a) extra_addrs+=("$2"); shift 2 ;;
        -6) ipv6=1; shift ;;
        -2) second=1; shift ;;
        -d) device_cmd="$2"; shift 2 ;;
        --) shift; break ;;
        -*) echo "testnet: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: testnet.sh [-a ADDR]... [-6] [-2] [-d DEVICE_CMD] [--] HOST_CMD..." >&2; exit 2; }

tag="$$$RANDOM"
export TESTNET_HOST_NS="tn-h-$tag"
export TESTNET_DEV_NS="tn-d-$tag"
export TESTNET_HOST_IF=tvh0
export TESTNET_DEV_IF=tvd0
export TESTNET_HOST_ADDR=192.0.2.1
export TESTNET_DEV_ADDR=192.0.2.2
export TESTNET_PREFIX=24
export TESTNET_DEV_ADDRS="$TESTNET_DEV_ADDR ${extra_addrs[*]:-}"
TESTNET_DEV_ADDRS=${TESTNET_DEV_ADDRS% }
if [ "$second" = 1 ]; then
    export TESTNET_HOST_IF2=tvh1
    export TESTNET_DEV_IF2=tvd1
    export TESTNET_HOST_ADDR2=203.0.113.1
    export TESTNET_DEV_ADDR2=203.0.113.2
fi

# Everything either side started lives in its namespace: it is stopped by namespace, never by
# a saved pid, which may name another process by then (pids wrap quickly on a busy machine).
cleanup() {
    trap - EXIT INT TERM
    for ns in "$TESTNET_HOST_NS" "$TESTNET_DEV_NS"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -TERM $pids 2>/dev/null
    done
    sleep 0.2
    for ns in "$TESTNET_HOST_NS" "$TESTNET_DEV_NS"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() { echo "testnet: $*" >&2; exit 1; }

ip netns add "$TESTNET_HOST_NS" || fail "cannot create namespace $TESTNET_HOST_NS"
ip netns add "$TESTNET_DEV_NS" || fail "cannot create namespace $TESTNET_DEV_NS"
ip link add "$TESTNET_HOST_IF" netns "$TESTNET_HOST_NS" type veth \
    peer name "$TESTNET_DEV_IF" netns "$TESTNET_DEV_NS" || fail "cannot create the veth pair"

setup_end() { # ns ifname metric addr...
    local ns=$1 ifname=$2 metric=$3; shift 3
    local x="ip netns exec $ns"
    $x ip link set lo multicast on
    $x ip link set lo up
    if [ "$ipv6" = 0 ]; then
        $x sysctl -qw "net.ipv6.conf.$ifname.disable_ipv6=1"
    fi
    for a in "$@"; do
        $x ip addr add "$a/$TESTNET_PREFIX" dev "$ifname" || fail "cannot add $a on $ifname"
    done
    $x ip link set "$ifname" multicast on
    $x ip link set "$ifname" up
    # No default route: multicast goes out of the veth, nothing else leaves the namespace.
    $x ip route add 224.0.0.0/4 dev "$ifname" metric "$metric"
}
setup_end "$TESTNET_HOST_NS" "$TESTNET_HOST_IF" 0 "$TESTNET_HOST_ADDR"
# shellcheck disable=SC2086
setup_end "$TESTNET_DEV_NS" "$TESTNET_DEV_IF" 0 $TESTNET_DEV_ADDRS
if [ "$second" = 1 ]; then
    ip link add "$TESTNET_HOST_IF2" netns "$TESTNET_HOST_NS" type veth \
        peer name "$TESTNET_DEV_IF2" netns "$TESTNET_DEV_NS" || fail "cannot create the second veth pair"
    setup_end "$TESTNET_HOST_NS" "$TESTNET_HOST_IF2" 100 "$TESTNET_HOST_ADDR2"
    setup_end "$TESTNET_DEV_NS" "$TESTNET_DEV_IF2" 100 "$TESTNET_DEV_ADDR2"
fi

if [ -n "$device_cmd" ]; then
    setsid ip netns exec "$TESTNET_DEV_NS" bash -c "$device_cmd" &
fi

ip netns exec "$TESTNET_HOST_NS" "$@"
exit $?
