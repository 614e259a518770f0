#!/usr/bin/env bash
# Host side of the end-to-end runs: starts the simulator's local Dante services (conmon server,
# configuration service) in this namespace, waits for them and for the device side, runs the
# given command with E2E_* variables naming the logs and control sockets, then stops them.
#
#   run_with_sim.sh SIM_DIR CONFIG WORK_DIR COMMAND [ARG]...
set -u
sim_dir=$1 config=$2 work=$3
shift 3
if [ ! -e /sys/class/net/tvh0/ifindex ]; then
    echo "needs the test network's interface tvh0" >&2
    exit 77
fi
export E2E_CONFIG=$config
export E2E_HOST_LOG=$work/host.log E2E_HOST_CONTROL=$work/host.sock
export E2E_DEVICE_LOG=$work/device.log E2E_DEVICE_CONTROL=$work/device.sock
# The device side makes the folder too, in its own namespace and in its own time.
mkdir -p "$work"
rm -f "$E2E_HOST_LOG" "$work/host.ready"
(cd "$sim_dir" && exec /usr/bin/python3 -m tavro_sim --config "$config" \
    --only conmon_server,config_service --log "$E2E_HOST_LOG" --control "$E2E_HOST_CONTROL" \
    --ready "$work/host.ready") &
sim_pid=$!
# Only a job still running is stopped: the pid of one that ended may name another process.
trap 'jobs -rp | grep -qx "$sim_pid" && kill -TERM $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null' EXIT
# A device side that registers its adverts one after the other takes 15 s or more.
deadline=$((SECONDS + 90))
until [ -e "$work/host.ready" ] && [ -e "$work/device.ready" ]; do
    if ! jobs -rp | grep -qx "$sim_pid"; then
        echo "the simulator's local services ended before they were ready" >&2
        exit 1
    fi
    [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.1
done
if [ ! -e "$work/host.ready" ] || [ ! -e "$work/device.ready" ]; then
    echo "the simulator did not get ready" >&2
    exit 1
fi
# A QtTest program whose every case skipped exits 77, a skip.
"$(dirname "$0")/../support/run_qtest.sh" "$@"
