#!/usr/bin/env bash
# Runs the harness cases through the QtTest runner and checks each exit code, and that the
# program's own output still reaches the log.
#
#   check_run_qtest.sh RUNNER PROGRAM
set -u
ulimit -c 0
runner=$1 program=$2
status=0
for pair in pass:0 skip-some:0 skip-each:77 skip-all:77 fail:1 crash:134; do
    mode=${pair%%:*} want=${pair##*:}
    out=$(HARNESS_CASE=$mode "$runner" "$program" 2>&1)
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $mode: exit code $got, expected $want"
        echo "$out" | sed 's/^/    /'
        status=1
    elif ! grep -q '^Totals: ' <<<"$out" && [ "$mode" != crash ]; then
        echo "FAIL: $mode: the program's output is missing"
        status=1
    else
        echo "ok: $mode exits $got"
    fi
done
exit $status
