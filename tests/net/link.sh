#!/usr/bin/env bash
# Pulls or plugs the "cable" of a host-side interface of the test network (testnet.sh): its
# peer in the device namespace goes down or up, so the host side keeps its addresses and
# routes but loses its carrier, as with a cable pulled out of the switch.
#
#   link.sh HOST_IF down|up
#
# Run inside testnet.sh (it needs TESTNET_DEV_NS). "up" waits for the carrier and gives the
# peer back the multicast route that going down took from it.
set -u
[ $# = 2 ] || { echo "usage: link.sh HOST_IF down|up" >&2; exit 2; }
[ -n "${TESTNET_DEV_NS:-}" ] || { echo "link.sh: not inside testnet.sh" >&2; exit 2; }
host_if=$1 state=$2
peer=${host_if/tvh/tvd}
# The first pair's routes rank first, as testnet.sh made them.
metric=0
[ "$peer" = tvd0 ] || metric=100
case "$state" in
    down)
        ip -n "$TESTNET_DEV_NS" link set "$peer" down || exit 1
        for _ in $(seq 100); do
            [ "$(cat "/sys/class/net/$host_if/carrier" 2>/dev/null)" = 0 ] && exit 0
            sleep 0.02
        done
        ;;
    up)
        ip -n "$TESTNET_DEV_NS" link set "$peer" up || exit 1
        ip -n "$TESTNET_DEV_NS" route replace 224.0.0.0/4 dev "$peer" metric "$metric" || exit 1
        for _ in $(seq 100); do
            [ "$(cat "/sys/class/net/$host_if/carrier" 2>/dev/null)" = 1 ] && exit 0
            sleep 0.02
        done
        ;;
    *) echo "link.sh: down or up, not $state" >&2; exit 2 ;;
esac
echo "link.sh: $host_if did not go $state" >&2
exit 1
