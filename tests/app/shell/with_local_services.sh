#!/usr/bin/env bash
# Runs a command with the Dante local services' stand-in beside it, as scripts/run starts it.
#   with_local_services.sh STAND_IN COMMAND...
set -u
standin=$1
shift
log=$(mktemp)
"$standin" > "$log" 2>&1 &
pid=$!
# Only a job still running is stopped: the pid of one that ended may name another process.
trap 'jobs -rp | grep -qx "$pid" && kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 300); do
    grep -q "conmon" "$log" && break
    jobs -rp | grep -qx "$pid" || break
    sleep 0.1
done
"$@"
