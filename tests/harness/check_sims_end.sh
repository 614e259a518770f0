#!/usr/bin/env bash
# A program under test that crashes beside its simulator: the run through the QtTest runner
# ends at once as a crash, and the simulator ends with it.
#
#   check_sims_end.sh RUNNER PROGRAM [FUNCTION]
set -u
ulimit -c 0
runner=$1 program=$2 function=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
SECONDS=0
timeout -s KILL 60 env HARNESS_DIR="$dir" QT_QPA_PLATFORM=offscreen "$runner" "$program" \
    ${function:+"$function"} >"$dir/out" 2>&1
got=$?
took=$SECONDS
if [ ! -s "$dir/sim.pid" ]; then
    echo "FAIL: the simulator did not start"
    sed 's/^/    /' "$dir/out"
    exit 1
fi
pid=$(cat "$dir/sim.pid")
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
status=0
if [ "$got" != 134 ]; then
    echo "FAIL: exit code $got after $took s, expected 134 (the crash) at once"
    status=1
fi
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the simulator (pid $pid) outlived the program"
    kill -TERM "$pid"
    status=1
fi
[ "$status" = 0 ] && echo "ok: the run ended in $took s with the crash, the simulator with it"
exit $status
