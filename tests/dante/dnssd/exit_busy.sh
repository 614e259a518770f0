#!/usr/bin/env bash
# Runs dnssd_exit_busy RUNS times with and without an application object. Fails when a run
# fails or crashes, or when a sanitizer report (a ThreadSanitizer build) names the engine's
# stop at exit. Reports of Qt's own hand-over of posted calls, which ThreadSanitizer cannot see
# through, are left to the sanitizer run's suppressions.
#
#   exit_busy.sh PROGRAM INTERFACE RUNS
set -u
program=$1 iface=$2 runs=$3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
export TSAN_OPTIONS="${TSAN_OPTIONS:-} exitcode=0"
# The program leaves its browse reference open on purpose, so what the reference holds at
# exit is no leak.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
for i in $(seq "$runs"); do
    for mode in qt plain; do
        if ! "$program" "$iface" "$mode" 2>"$err"; then
            cat "$err"
            echo "run $i ($mode) failed" >&2
            exit 1
        fi
        if grep -q 'stopEngine\|at_exit_wrapper' "$err"; then
            cat "$err"
            echo "run $i ($mode): the engine's stop at exit raced its thread" >&2
            exit 1
        fi
    done
done
echo "$runs runs each with and without an application object"
