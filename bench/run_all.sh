#!/usr/bin/env bash
# The road benchmarks of the whole program, each in its own private test network (root):
# start-up, discovery at scale, command round trip, idle CPU. Prints figures only.
#   bench/run_all.sh BUILD_DIR
# Environment: STARTUP_RUNS (5) start-ups with the full plug-ins folder and as many with the one
# plug-in ONE_PLUGIN (Marvo_plugin.so), then as many of the program itself under Xvfb;
# LOG_LINES=1 prints the scan's log lines; N_AES N_CTRL N_DANTE (500 500 200) devices announced at once by PARTS (6)
# publisher processes, each a list for more scales (N_AES="500 2000" N_CTRL="500 2000"
# N_DANTE="200 1000": the discovery at each in turn, DISCOVERY_RUNS (1) times; the other parts
# use the first); PIN_PROGRAM and PIN_PEERS (taskset core lists, e.g. 0-3 and 4-9) keep the
# program and the publishers and peers on separate cores; RT_N (1000) commands (a control device through the host's entry, and a
# Marvo through its plug-in's own request engine, each against a raw UDP echo, then a Marvo on
# the conmon road through the same engine); IDLE_S (30)
# seconds; EXISTING=1 also runs the older benchmarks (device trees, mDNS browse, transport
# idle); ONLY="discovery idle ..." runs just the named parts (startup discovery roundtrip
# idle rows); BENCH_WRAP (e.g. "perf record -g -o FILE --") prefixes the discovery run; PEER=1 has
# python3-zeroconf browse the AES67/control type and the Dante routing type beside us, already
# browsing when the devices start and timed from the same moment as we are (it adds load of its
# own). The discovery part also times N_DANTE_SMALL (28) Dante devices alone, and watches the
# Dante rows until READY_HOLD_S (60) seconds after go, naming any ready row that turns back; it
# prints the time each discovery step waits and the device side's drops; each run ends with the
# slowest of the three lists against the slowest publisher's "all registered" (the ratio) and the
# worst GUI stall, then the mDNS answers per second the devices sent while every Dante row was
# ready (counted by the publishers, the Dante services' apart), and the part ends with those
# lines of every run. PRESENT=1 has every
# device announced before the program starts and times the discovery part from the window's
# start (the case of a user opening the program on a busy network). "rows" starts the
# window beside ROWS_SETS (28 200) simulated Dante devices and times the rows until all are ready.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: run_all.sh BUILD_DIR}" && pwd)
py=/usr/bin/python3
bin=$build/bench/bench_road
net=$top/tests/net/testnet.sh
[ -x "$bin" ] || { echo "build bench_road first (cmake --build $build --target bench_road)" >&2; exit 2; }
read -r -a scales_aes <<<"${N_AES:-500}"
read -r -a scales_ctrl <<<"${N_CTRL:-500}"
read -r -a scales_dante <<<"${N_DANTE:-200}"
[ ${#scales_aes[@]} = ${#scales_ctrl[@]} ] && [ ${#scales_aes[@]} = ${#scales_dante[@]} ] \
    || { echo "N_AES, N_CTRL and N_DANTE need as many counts each" >&2; exit 2; }
n_aes=${scales_aes[0]}
n_ctrl=${scales_ctrl[0]}
n_dante=${scales_dante[0]}
parts=${PARTS:-6}
pin_program=${PIN_PROGRAM:+taskset -c $PIN_PROGRAM}
pin_peers=${PIN_PEERS:+taskset -c $PIN_PEERS}
work=$(mktemp -d /tmp/tavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
$py "$here/road/gen_devices.py" "$work" "$n_aes" "$n_ctrl" "$n_dante" "$parts"

# The PC's Dante services (simulated) in the host namespace, as on a PC where they are installed.
services="cd '$top/tests/sim' && { $pin_peers $py -m tavro_sim --config '$work/host.json' \
--only config_service,conmon_server --ready '$work/host.ready' 2>/dev/null & } && \
while [ ! -f '$work/host.ready' ]; do sleep 0.05; done && rm -f '$work/host.ready' && cd - >/dev/null"

want() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

# Start-up, each case STARTUP_RUNS (5) times: the full plug-ins folder and a folder holding one
# plug-in (ONE_PLUGIN, Marvo_plugin.so) beside its own copy of the program, the libraries
# shared. The first run of a case prints every figure (LOG_LINES=1: and each line the plug-in
# scan logged), each run one line, then the median.
one=$work/one
mkdir -p "$one/plugins"
cp "$bin" "$one/"
ln -s "$build/lib" "$one/lib"
ln -s "$build/plugins/${ONE_PLUGIN:-Marvo_plugin.so}" "$one/plugins/"
startup() {
    local setup=$1 program=$2 runs=${STARTUP_RUNS:-5} k shown=()
    for k in $(seq 1 "$runs"); do
        "$net" -- bash -c "$setup
            BENCH_LOG_LINES=$([ "$k" = 1 ] && echo "${LOG_LINES:-0}" || echo 0) \
            BENCH_T0_NS=\$(date +%s%N) /usr/bin/time -v '$program' startup 2>'$work/time.txt'" \
            >"$work/startup.txt"
        [ "$k" = 1 ] && cat "$work/startup.txt" \
            && sed -n 's/^\s*Maximum resident set size (kbytes): /  peak RSS (time -v):      /p' \
                "$work/time.txt"
        local ms hwm rss
        ms=$(sed -n 's/^  exec -> window shown: *\([0-9.]*\) ms/\1/p' "$work/startup.txt")
        hwm=$(sed -n 's/^  peak memory (VmHWM): *//p' "$work/startup.txt")
        rss=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time.txt")
        echo "  run $k: exec -> window shown ${ms:-?} ms, VmHWM ${hwm:-?}, max RSS ${rss:-?} kB"
        shown+=("${ms:-0}")
    done
    printf '%s\n' "${shown[@]}" | sort -n | awk '{ v[NR] = $1 } END {
        printf "  exec -> window shown over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n",
            NR, v[int((NR + 1) / 2)], v[1], v[NR] }'
}
if want startup; then
echo "== start-up, machine load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "== start-up with the real plug-ins folder $build/plugins, the PC's Dante services running"
startup "$services" "$bin"
echo "== start-up with one plug-in ($(ls "$one/plugins")), the PC's Dante services running"
startup "$services" "$one/bench_road"
echo "== the program itself ($build/tavro_control) under Xvfb, the PC's Dante services running"
"$net" -- bash -c "$services; '$here/road/program_startup.sh' '$build/tavro_control' ${STARTUP_RUNS:-5}"
echo "== start-up without the PC's Dante services"
STARTUP_RUNS=1 startup "" "$bin"
fi

# One discovery run: N_AES N_CTRL N_DANTE devices announced at once from lists made in DIR, the
# PC's Dante services knowing the Dante ones (they answer each device's discovery questions).
discovery_run() {
    local n_aes=$1 n_ctrl=$2 n_dante=$3 dir=$4 k publishers=""
    mkdir -p "$dir"
    $py "$here/road/gen_devices.py" "$dir" "$n_aes" "$n_ctrl" "$n_dante" "$parts"
    rm -f "$dir"/go "$dir"/published.* "$dir"/peer*.ready "$dir"/peer*.txt
    # Devices already on the network: the publishers go at once, the program starts once
    # every advert is registered (and the device side's drops are counted from there).
    [ "${PRESENT:-0}" = 1 ] && date +%s%N >"$dir/go"
    for k in $(seq 0 $((parts - 1))); do
        publishers+="PYTHONPATH='$top/tests/sim' $pin_peers $py '$here/road/publish.py' '$dir/adverts-$k.json' \
192.0.2.2 '$dir/go' '$dir/published.$k' 120 & "
    done
    # The device side's drops for full receive buffers from go on: the publishers keeping up.
    local drops="awk '/^Udp: [0-9]/ { print \$6 }' /proc/net/snmp"
    local sampler="( while [ ! -f '$dir/go' ]; do sleep 0.02; done; $drops > '$dir/device-drops.go'; \
while :; do $drops > '$dir/device-drops.tmp' && mv '$dir/device-drops.tmp' '$dir/device-drops.now'; \
cp /proc/net/udp '$dir/device-udp.now'; sleep 0.5; done ) & "
    rm -f "$dir"/device-drops.*
    "$net" -d "$sampler $publishers wait" -- bash -c "${services//$work\/host/$dir\/host}
    ip addr add 198.18.0.1/15 dev tvh0
    for k in \$(seq 0 $((parts - 1))); do
        while [ ! -f '$dir/published.'\$k.ready ]; do sleep 0.05; done
        while [ '${PRESENT:-0}' = 1 ] && [ ! -f '$dir/published.'\$k ]; do sleep 0.05; done
    done
    if [ '${PEER:-0}' = 1 ]; then
        ( $pin_peers $py '$here/mdns/zc_browse.py' $((n_aes + n_ctrl)) 192.0.2.1 _velmar-ad._udp.local. 60 \
              '$dir/peer.ready' '$dir/go' > '$dir/peer.txt' 2>&1 &
          $pin_peers $py '$here/mdns/zc_browse.py' $n_dante 192.0.2.1 _netaudio-arc._udp.local. 60 \
              '$dir/peer-dante.ready' '$dir/go' > '$dir/peer-dante.txt' 2>&1
          wait ) &
        peer=\$!
        while [ ! -f '$dir/peer.ready' ] || [ ! -f '$dir/peer-dante.ready' ]; do sleep 0.05; done
    fi
    BENCH_T0_NS=\$(date +%s%N) BENCH_HOLD_S=${READY_HOLD_S:-60} ${BENCH_WRAP:-} $pin_program '$bin' discovery $n_aes $n_ctrl $n_dante '$dir/go' 60 2>'$dir/discovery.err'
    [ -z \"\${peer:-}\" ] || wait \$peer
    sleep 0.6
    [ ! -f '$dir/device-drops.now' ] || echo \"  device side (the publishers' namespace): \
\$((\$(cat '$dir/device-drops.now') - \$(cat '$dir/device-drops.go'))) datagrams dropped for full receive buffers from go to the end; \
sockets with drops (hex address:port drops): \$(awk 'NR > 1 && \$13 > 0 { printf \"%s %s, \", \$2, \$13 }' \
'$dir/device-udp.now')\"
    [ ! -s '$dir/peer.txt' ] || echo \"  python3-zeroconf beside us, AES67 + control: \$(cat '$dir/peer.txt'); \
Dante routing adverts: \$(cat '$dir/peer-dante.txt')\""
}

if want discovery; then
    : >"$work/ratios.txt"
    for i in "${!scales_aes[@]}"; do
        for run in $(seq 1 "${DISCOVERY_RUNS:-1}"); do
            echo "== discovery at scale (run $run$([ "${PRESENT:-0}" = 1 ] && echo ", devices announced before the program starts")), machine load $(cut -d' ' -f1-3 /proc/loadavg)"
            discovery_run "${scales_aes[$i]}" "${scales_ctrl[$i]}" "${scales_dante[$i]}" "$work" \
                | tee "$work/run.txt"
            sed -n -e "s/^  lists against the announcers: /  ${scales_aes[$i]} + ${scales_ctrl[$i]} + ${scales_dante[$i]}, run $run: /p" \
                -e "s/^  mDNS answers from the devices in steady state /  ${scales_aes[$i]} + ${scales_ctrl[$i]} + ${scales_dante[$i]}, run $run: answers in steady state /p" \
                "$work/run.txt" >>"$work/ratios.txt"
        done
    done
    echo "== lists against the announcers and the devices' answers in steady state, every run"
    cat "$work/ratios.txt"
    # The Dante rows of a set the size of the all-models demo, on their own.
    echo "== discovery of ${N_DANTE_SMALL:-28} Dante devices alone"
    PEER=0 discovery_run 0 0 "${N_DANTE_SMALL:-28}" "$work/small"
    # the other parts run on the first scale's lists
    [ ${#scales_aes[@]} = 1 ] || $py "$here/road/gen_devices.py" "$work" "$n_aes" "$n_ctrl" "$n_dante" "$parts"
fi

# Dante devices already on the network, answering as the simulator does (adverts, routing,
# commands), ROWS_SETS (28 200) at a time: from the window's start until each row is ready.
if want rows; then
for n in ${ROWS_SETS:-28 200}; do
    echo "== $n Dante rows against the simulator"
    mkdir -p "$work/rows-$n"
    $py "$here/road/gen_rows.py" "$work/rows-$n.json" "$n"
    addrs=()
    for i in $(seq 0 $((n - 1))); do addrs+=(-a "192.0.2.$((30 + i))"); done
    "$net" "${addrs[@]}" -d "cd '$top/tests/sim' && exec $py -m tavro_sim --config '$work/rows-$n.json' \
--only udp_command,dante_adverts,arcp_device --ready '$work/rows-$n/device.ready'" \
        -- "$top/tests/e2e/run_with_sim.sh" "$top/tests/sim" "$work/rows-$n.json" "$work/rows-$n" \
        "$bin" rows "$n" 120 2>"$work/rows-$n.err"
done
fi

if want roundtrip; then
echo "== command round trip"
"$net" -a 192.0.2.10 -d "cd '$top/tests/sim' && exec $py -m tavro_sim --config '$work/roundtrip.json'" \
    -- bash -c "$services; '$bin' roundtrip bench-ctl 192.0.2.10 ${RT_N:-1000} 2>'$work/roundtrip.err'"
echo "== command round trip through the Marvo plug-in's request engine, UDP road then conmon road"
"$net" -a 192.0.2.12 -a 192.0.2.13 -d "cd '$top/tests/sim' && exec $py -m tavro_sim --config '$work/marvo.json' \
--only udp_command,dante_adverts,arcp_device" \
    -- bash -c "${services//host.json/marvo.json}; '$bin' plugin Marvo-1 192.0.2.12 ${RT_N:-1000} \
Marvo-C 2>'$work/plugin.err'"
fi

if want idle; then
echo "== idle"
"$net" -- bash -c "$services; '$bin' idle ${IDLE_S:-30} 2>'$work/idle.err'"
fi

if [ "${EXISTING:-0}" = 1 ]; then
    echo "== device trees"
    "$build/bench/bench_devicetrees"
    echo "== mDNS browse"
    "$here/mdns/run_bench.sh" "$build"
    echo "== transport idle"
    "$net" -- "$(find "$build" -name bench_transport_idle -type f -perm -u+x | head -1)" tvh0 10
fi
