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
# Up to 10 s by the clock, not a count of polls: on a loaded machine each poll may take long.
wait_carrier() {
    local end=$((SECONDS + 10)) carrier
    while :; do
        read -r carrier < "/sys/class/net/$host_if/carrier" 2>/dev/null
        [ "${carrier:-}" = "$1" ] && return 0
        [ $SECONDS -ge $end ] && return 1
        sleep 0.02
    done
}
case "$state" in
    down)
        ip -n "$TESTNET_DEV_NS" link set "$peer" down || exit 1
        wait_carrier 0 && exit 0
        ;;
    up)
        ip -n "$TESTNET_DEV_NS" link set "$peer" up || exit 1
        ip -n "$TESTNET_DEV_NS" route replace 224.0.0.0/4 dev "$peer" metric "$metric" || exit 1
        wait_carrier 1 && exit 0
        ;;
    *) echo "link.sh: down or up, not $state" >&2; exit 2 ;;
esac
echo "link.sh: $host_if did not go $state" >&2
exit 1
