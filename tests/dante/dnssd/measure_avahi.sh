#!/usr/bin/env bash
# Measures the program's mDNS traffic against one avahi-daemon publishing N Dante-like devices
# (avahi_devices.sh) in the private test network: tavro_control runs under Xvfb on the host
# side with its settings on tvh0, and tshark reads tvh0 from FROM to FROM+SPAN seconds after
# the program started. Prints the answer records per reconfirmation (median, max) and the A
# queries per host. Root; not a test (figures only).
#
#   measure_avahi.sh TAVRO_CONTROL [N=120] [FROM=25] [SPAN=50] [KEEP_DIR]
#
# NO_ADDRESSES=1 publishes no address records (every address look-up goes unanswered);
# CAPTURE_FILTER replaces tshark's "udp port 5353".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
program=$(readlink -f "$1")
n=${2:-120} from=${3:-25} span=${4:-50}
work=${5:-$(mktemp -d /tmp/tavro-avahi.XXXXXX)}
mkdir -p "$work"
chmod 755 "$work"
"$top/tests/net/testnet.sh" -d "$here/avahi_devices.sh $n tvd0 ${NO_ADDRESSES:+no-addresses} > $work/avahi.log 2>&1" -- bash -c '
    set -u
    work=$1 program=$2 sim=$3 from=$4 span=$5 here=$6
    . "$here/program_beside_avahi.sh"
    start_program "$work" "$program" "$sim"
    sleep "$from"
    tshark -q -i tvh0 -f "${CAPTURE_FILTER:-udp port 5353}" -a "duration:$span" -w "$work/cap.pcap" > "$work/tshark.log" 2>&1
    kill -TERM "$prog" 2>/dev/null
    wait "$prog" 2>/dev/null
    exit 0
' measure "$work" "$program" "$top/tests/sim" "$from" "$span" "$here"
tshark -r "$work/cap.pcap" -T fields -E separator='|' -E occurrence=a -E aggregator=',' \
    -e frame.time_relative -e ip.src -e dns.flags.response -e dns.flags.truncated -e dns.count.queries \
    -e dns.count.answers -e dns.qry.name -e dns.qry.type -e dns.qry.qu -e dns.resp.name \
    > "$work/cap.txt" 2>/dev/null
/usr/bin/python3 - "$work/cap.txt" "$n" "$span" <<'EOF'
import statistics, sys
from collections import Counter, defaultdict
rows = [l.rstrip('\n').split('|') for l in open(sys.argv[1]) if l.strip()]
n, span = int(sys.argv[2]), float(sys.argv[3])
HOST = '192.0.2.1'
TYPES = ('_netaudio-arc._udp.local', '_netaudio-cmc._udp.local')
# the program's queries, each with the known answers of its TC chain
queries, chain = [], None
for r in rows:
    t, src, resp, tc, nq, na, qn, qt, qu, rn = r[:10]
    if src != HOST or resp == '1':
        continue
    names = qn.split(',') if qn else []
    if int(nq or 0) > 0:
        chain = {'t': float(t), 'q': list(zip(names, qt.split(','), qu.split(','))), 'known': Counter()}
        queries.append(chain)
    if chain is not None:
        chain['known'].update(x for x in rn.split(',') if x)
    if tc != '1':
        chain = None
# answers of the devices to each query with a pointer question of a Dante type, up to the next
# such query or 1.5 s; a reconfirmation is one whose known answers leave out a device
# (time, answer-section records, pointer records of the Dante types: those the type owns)
responses = [(float(r[0]), int(r[5] or 0),
              sum(1 for name in r[9].split(',') if name in TYPES))
             for r in rows if r[1] != HOST and r[2] == '1']
ptrq = [q for q in queries if any(name in TYPES and typ == '12' for name, typ, _ in q['q'])]
most = max([max(q['known'][x] for x in TYPES) for q in ptrq], default=0)
per, periodic = [], []
for i, q in enumerate(ptrq):
    end = min(q['t'] + 1.5, ptrq[i + 1]['t'] if i + 1 < len(ptrq) else 1e9)
    got = (sum(p for t, a, p in responses if q['t'] <= t < end), sum(a for t, a, p in responses if q['t'] <= t < end))
    asked = [name for name, typ, _ in q['q'] if name in TYPES and typ == '12']
    (per if any(q['known'][x] < max(most, 1) for x in asked) else periodic).append(got)
aq = defaultdict(list)
for q in queries:
    for name, typ, qu in q['q']:
        if typ == '1':
            aq[name].append((q['t'], qu == '1'))
counts = [len(v) for v in aq.values()]
dev_pkts = sum(1 for r in rows if r[1] != HOST and r[2] == '1')
def fig(v, i):
    v = [x[i] for x in v]
    return f"median {statistics.median(v) if v else 0}, max {max(v) if v else 0}"
print(f"devices {n}, {span:.0f} s captured: {len(per)} reconfirmations, pointer answers each: {fig(per, 0)} "
      f"(all records of the responses: {fig(per, 1)}); {len(periodic)} other pointer queries, "
      f"pointer answers each: {fig(periodic, 0)}")
print(f"A queries: {len(aq)} hosts asked, per host max {max(counts) if counts else 0}, "
      f"median {statistics.median(counts) if counts else 0}, QU {sum(qu for v in aq.values() for _, qu in v)} "
      f"of {sum(counts)}; device responses {dev_pkts} packets")
EOF
echo "capture and logs in $work"
