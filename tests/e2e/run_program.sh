#!/usr/bin/env bash
# Runs the program itself (with the plug-ins folder beside it) on tvh0 against the simulator,
# run from run_with_sim.sh: it must reach the local conmon server, ask the Marvo for its
# version, read an AES67 device's configuration and hold its UDP sockets while it runs.
set -u
program=$1
home=$(mktemp -d)
# pid is cleared once waited for: a pid kept past that may name another process by then.
trap '[ -n "${pid:-}" ] && kill -KILL $pid 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/data/Velmar Dude"
printf '[network]\ninterface=%s\n[mainwindow]\ndebug=true\n' "$(cat /sys/class/net/tvh0/ifindex)" \
    > "$home/data/Velmar Dude/Tavro Control Panel (2.0).ini"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen "$program" &
pid=$!

# seen LOG EVENT [KEY=VALUE]...: whether the simulator logged such an event.
seen() {
    /usr/bin/python3 - "$@" <<'PY'
import json, sys
path, event, *pairs = sys.argv[1:]
want = dict(p.split("=", 1) for p in pairs)
try:
    lines = open(path, encoding="utf-8").read().splitlines()
except OSError:
    sys.exit(1)
for line in lines:
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if o.get("event") == event and all(str(o.get(k)) == v for k, v in want.items()):
        sys.exit(0)
sys.exit(1)
PY
}

waited=0
until seen "$E2E_HOST_LOG" conmon_connected "client=Tavro-CP CONMON" \
    && seen "$E2E_DEVICE_LOG" udp_command device=Marvo-1 word=VERSION \
    && seen "$E2E_DEVICE_LOG" aes67_config device=AES-1; do
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid
        rc=$?
        pid=
        echo "tavro_control ended early with $rc" >&2
        exit 1
    fi
    if [ $waited -ge 600 ]; then
        echo "tavro_control did not reach the devices" >&2
        seen "$E2E_HOST_LOG" conmon_connected || echo "  no conmon connection" >&2
        seen "$E2E_DEVICE_LOG" udp_command device=Marvo-1 word=VERSION || echo "  no VERSION to Marvo-1" >&2
        seen "$E2E_DEVICE_LOG" aes67_config device=AES-1 || echo "  no configuration read of AES-1" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done

sockets=$(ss -uanp | grep -c "pid=$pid,")
echo "tavro_control holds $sockets UDP sockets"
if [ "$sockets" -lt 3 ]; then
    ss -uanp >&2
    exit 1
fi
kill -TERM $pid
wait $pid 2>/dev/null
pid=
echo "tavro_control reached the devices"
