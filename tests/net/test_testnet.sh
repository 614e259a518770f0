#!/usr/bin/env bash
# Multicast crosses the private test network both ways, and the host side has no way out.
set -u
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
[ "$(id -u)" = 0 ] || { echo "skipped: the private test network needs root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets="224.0.0.251:5353 239.255.255.255:9875"

# Device side listens, host side sends.
"$here/testnet.sh" -d "$py $here/mcast_probe.py recv --iface 192.0.2.2 --timeout 8 --out $work/dev.txt $targets" -- bash -c "
    set -u
    echo \$TESTNET_HOST_NS \$TESTNET_DEV_NS > $work/names.txt
    for i in \$(seq 300); do grep -q ready $work/dev.txt 2>/dev/null && break; sleep 0.1; done
    $py $here/mcast_probe.py send --iface \$TESTNET_HOST_ADDR --timeout 2 $targets
    # the host namespace holds only lo and the veth end, and has no default route
    links=\$(ip -o link show | awk -F': ' '{print \$2}' | sed 's/@.*//' | sort | tr '\n' ' ')
    [ \"\$links\" = 'lo tvh0 ' ] || { echo \"unexpected links: \$links\"; exit 1; }
    if ip route show default | grep -q .; then echo 'unexpected default route'; exit 1; fi
    # IPv6 is off on the veth end unless asked for
    [ \"\$(cat /proc/sys/net/ipv6/conf/tvh0/disable_ipv6)\" = 1 ] || { echo 'IPv6 is on'; exit 1; }
" || { echo "FAIL: host side"; exit 1; }
for t in $targets; do
    grep -q "^$t from 192.0.2.1" "$work/dev.txt" || { echo "FAIL: $t did not reach the device side"; cat "$work/dev.txt"; exit 1; }
done

# Host side listens, device side sends.
"$here/testnet.sh" -d "sleep 0.5; $py $here/mcast_probe.py send --iface 192.0.2.2 --timeout 3 $targets" -- \
    $py "$here/mcast_probe.py" recv --iface 192.0.2.1 --timeout 8 --out "$work/host.txt" $targets \
    || { echo "FAIL: device to host"; cat "$work/host.txt"; exit 1; }

# A second host interface, and a cable pulled and plugged again: the host side keeps its
# addresses without a carrier, and multicast crosses again once the cable is back.
"$here/testnet.sh" -2 -- bash -c "
    set -u
    links=\$(ip -o link show | awk -F': ' '{print \$2}' | sed 's/@.*//' | sort | tr '\n' ' ')
    [ \"\$links\" = 'lo tvh0 tvh1 ' ] || { echo \"unexpected links: \$links\"; exit 1; }
    ip -4 -o addr show dev tvh1 | grep -q \"\$TESTNET_HOST_ADDR2/24\" || { echo 'no address on tvh1'; exit 1; }
    $here/link.sh tvh0 down || exit 1
    [ \"\$(cat /sys/class/net/tvh0/carrier)\" = 0 ] || { echo 'tvh0 kept its carrier'; exit 1; }
    ip -o link show tvh0 | grep -q 'NO-CARRIER.*UP\\|UP.*NO-CARRIER' || { echo 'tvh0 not up without a carrier'; exit 1; }
    ip -4 -o addr show dev tvh0 | grep -q \"\$TESTNET_HOST_ADDR/24\" || { echo 'tvh0 lost its address'; exit 1; }
    $here/link.sh tvh0 up || exit 1
    ip netns exec \$TESTNET_DEV_NS $py $here/mcast_probe.py recv --iface 192.0.2.2 --timeout 8 --out $work/back.txt 224.0.0.251:5353 &
    for i in \$(seq 300); do grep -q ready $work/back.txt 2>/dev/null && break; sleep 0.1; done
    $py $here/mcast_probe.py send --iface \$TESTNET_HOST_ADDR --timeout 2 224.0.0.251:5353
    wait \$! || { echo 'multicast did not cross after the cable came back'; cat $work/back.txt; exit 1; }
" || { echo "FAIL: second interface and cable"; exit 1; }

# Nothing is left behind.
for ns in $(cat "$work/names.txt"); do
    ! ip netns list | grep -qw "$ns" || { echo "FAIL: namespace $ns left behind"; exit 1; }
done
echo "testnet: multicast both ways, no way out, cleaned up"
