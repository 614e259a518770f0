#!/usr/bin/env bash
# Measures how soon the program talks to an AES67 device at its new address: one avahi-daemon
# publishes N Dante-like devices and N of the maker's AES67 devices (ad-I on host ad-I.local at
# 192.0.2.(100+I), avahi_devices.sh) in the private test network; tavro_control runs under Xvfb on
# the host side with its settings on tvh0. Once the rows are in, ad-1 takes a new address
# (avahi_renumber.sh, live or by a restart of the daemon), and tshark on tvh0 times the daemon's
# first announcement of the new address record and the program's first configuration request
# (UDP 49495, sent about once a second to each AES67 device whose blocks it lacks, to the row's
# address) to the new address. Root; not a test (figures only).
#
#   measure_renumber.sh TAVRO_CONTROL [N=5] [live|restart] [SPAN=10] [KEEP_DIR]
#
# SPAN: the seconds captured after the renumbering.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
program=$(readlink -f "$1")
n=${2:-5} mode=${3:-live} span=${4:-10}
work=${5:-$(mktemp -d /tmp/tavro-renumber.XXXXXX)}
old=192.0.2.101
new=192.0.2.201
[ "$mode" = restart ] && new=192.0.2.202
mkdir -p "$work"
chmod 755 "$work"
ads=
for i in $(seq 1 "$n"); do ads="$ads ad-$i=taAES67=192.0.2.$((100 + i))"; done
# the addresses are held on the device side's loopback, out of the daemon's sight, so that the
# requests leave the host rather than wait for an ARP answer
"$top/tests/net/testnet.sh" -d "AVAHI_SIDE=$work/side VELMAR_ADS='$ads' $here/avahi_devices.sh $n tvd0 > $work/avahi.log 2>&1 & /usr/bin/python3 $here/udp_ack.py $old $new & wait" -- bash -c '
    set -u
    work=$1 program=$2 sim=$3 here=$4 mode=$5 new=$6 span=$7
    . "$here/program_beside_avahi.sh"
    start_program "$work" "$program" "$sim"
    sleep 20
    tshark -q -i tvh0 -f "udp port 5353 or udp dst port 49495" -a duration:$((span + 4)) -w "$work/cap.pcap" \
        > "$work/tshark.log" 2>&1 &
    cap=$!
    sleep 3
    "$here/avahi_renumber.sh" "$work/side" ad-1 "$new" "$mode"
    wait "$cap"
    kill -TERM "$prog" 2>/dev/null
    wait "$prog" 2>/dev/null
    exit 0
' measure "$work" "$program" "$top/tests/sim" "$here" "$mode" "$new" "$span"
tshark -r "$work/cap.pcap" -T fields -E separator='|' -E occurrence=a -E aggregator=',' \
    -e frame.time_relative -e ip.dst -e udp.dstport -e dns.flags.response -e dns.resp.name -e dns.a \
    > "$work/cap.txt" 2>/dev/null
/usr/bin/python3 - "$work/cap.txt" "$new" "$old" "$n" "$mode" <<'PY'
import sys
rows = [l.rstrip('\n').split('|') for l in open(sys.argv[1]) if l.strip()]
new, old, n, mode = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
announced = requested = None
to_old_after = 0
for t, dst, port, resp, names, addrs in (r[:6] for r in rows):
    t = float(t)
    if port == '5353' and resp == '1' and announced is None:
        if new in addrs.split(',') and 'ad-1.local' in names.split(','):
            announced = t
    if port == '49495' and dst == new and requested is None:
        requested = t
    if port == '49495' and dst == old and announced is not None:
        to_old_after += 1
end = float(rows[-1][0]) if rows else 0
if announced is None:
    print(f"{mode}, {n} devices: no announcement of {new} captured")
elif requested is None:
    print(f"{mode}, {n} devices: new address announced at {announced:.2f} s; no request to it in the "
          f"{end - announced:.1f} s after; {to_old_after} requests to the old address meanwhile")
else:
    print(f"{mode}, {n} devices: first request to the new address {requested - announced:.2f} s after "
          f"its announcement; {to_old_after} requests to the old address after the announcement")
PY
echo "capture and logs in $work"
