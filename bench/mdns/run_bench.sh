#!/usr/bin/env bash
# Browsing N (default 1000) services of one type on the private test network: our engine,
# then python3-zeroconf's browser against the same publisher. Needs root. WAIT (default 10)
# is the pause in seconds between publishing and browsing; right after publishing the
# responder is still busy announcing and both browsers take several seconds.
#   run_bench.sh BUILD_DIR [N] [WAIT]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_bench.sh BUILD_DIR [N] [WAIT]}
n=${2:-1000}
wait=${3:-10}
top=$(cd "$here/../.." && pwd)
py=/usr/bin/python3
exec "$top/tests/net/testnet.sh" -d "$py $top/tests/mdns/zc_peer.py 192.0.2.2 7777" -- bash -c "
    '$build/bench/bench_mdns_browse' $n 10 $wait
    sleep 1
    echo -n 'python3-zeroconf: '
    $py '$here/zc_browse.py' $n 192.0.2.1 _velmar-ad._udp.local. 60
"
