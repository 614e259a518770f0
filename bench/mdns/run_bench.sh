#!/usr/bin/env bash
# Browsing N (default 1000) services of one type on the private test network: our engine,
# then python3-zeroconf's browser against the same publisher. Needs root.
#   run_bench.sh BUILD_DIR [N]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_bench.sh BUILD_DIR [N]}
n=${2:-1000}
top=$(cd "$here/../.." && pwd)
py=/usr/bin/python3
exec "$top/tests/net/testnet.sh" -d "$py $top/tests/mdns/zc_peer.py 192.0.2.2 7777" -- bash -c "
    '$build/bench/bench_mdns_browse' $n 10
    sleep 1
    echo -n 'python3-zeroconf: '
    $py '$here/zc_browse.py' $n 192.0.2.1 _velmar-ad._udp.local. 60
"
