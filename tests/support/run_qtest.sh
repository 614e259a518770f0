#!/usr/bin/env bash
# Runs one QtTest program and passes its exit code on, except that a run that passed with
# every case skipped exits 77, a skip for CTest (SKIP_RETURN_CODE 77): such a run checked
# nothing. QtTest prints a "PASS" line for initTestCase and cleanupTestCase whatever the cases
# do, so only the passes of other functions count.
#
#   run_qtest.sh PROGRAM [ARG]...
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -gt 128 ]; then
    # Ended by a signal: end the same way, so CTest reports the crash as such.
    rm -f "$log"
    trap - EXIT
    kill -s $((rc - 128)) $$
    exit "$rc"
fi
if [ "$rc" = 0 ] && grep -q '^SKIP   : ' "$log" \
    && ! grep '^PASS   : ' "$log" | grep -qv '::\(initTestCase\|cleanupTestCase\)()$'; then
    echo "run_qtest: every case skipped"
    exit 77
fi
exit "$rc"
