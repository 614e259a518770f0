#!/usr/bin/env bash
# Our queries as an independent decoder (tshark) reads them: well-formed (repeats of a
# continuous query aside) and sent on the bound interface only. Runs the peer tests' first
# case inside the test network while capturing both host-side interfaces.
#   wire_check.sh PEERS_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: wire_check.sh PEERS_BINARY}
[ "$(id -u)" = 0 ] || { echo "skipped: the private test network needs root"; exit 77; }
command -v tshark >/dev/null || { echo "skipped: tshark is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../net/testnet.sh" -d "/usr/bin/python3 $here/zc_peer.py 192.0.2.2 7777" -- bash -c "
    tshark -q -i \$TESTNET_HOST_IF -i lo -f 'udp port 5353' -w $work/cap.pcapng 2>/dev/null &
    cap=\$!
    # tshark writes the file's header once it captures; a loaded machine may take a while
    for i in \$(seq 300); do [ -s $work/cap.pcapng ] && break; sleep 0.1; done
    sleep 1
    '$bin' browseResolveUpdateRemove > $work/test.txt 2>&1; rc=\$?
    sleep 1
    kill \$cap; wait \$cap
    exit \$rc
" || { echo "FAIL: peer test"; cat "$work/test.txt"; exit 1; }
fields() { tshark -r "$work/cap.pcapng" -Y "$1" -T fields -e frame.interface_name -e dns.flags.response 2>/dev/null; }
ours=$(fields 'ip.src == 192.0.2.1 && mdns')
[ -n "$ours" ] || { echo "FAIL: no query of ours captured"; exit 1; }
bad=$(tshark -r "$work/cap.pcapng" -Y 'ip.src == 192.0.2.1 && (_ws.malformed || (_ws.expert.severity >= "warning" && !dns.retransmission))' -T fields -e frame.number -e _ws.expert.message 2>/dev/null)
[ -z "$bad" ] || { echo "FAIL: tshark objects to:"; echo "$bad"; exit 1; }
echo "$ours" | awk '$1 != ENVIRON["TESTNET_HOST_IF"] && $1 != "tvh0" { print "FAIL: sent on " $1; bad = 1 } $2 != "0" { print "FAIL: a response of ours"; bad = 1 } END { exit bad }' || exit 1
echo "wire check: $(echo "$ours" | wc -l) queries, all well-formed and on the host side"
