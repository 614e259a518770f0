#!/usr/bin/env bash
# The program ends itself after start-up (the network question answered "No"): it must end
# with code 0, without a crash and with no thread left. The driver is loaded into the program.
#   run_program_exit.sh PROGRAM DRIVER
set -u
program=$1
driver=$2
. "$(dirname "$0")/program_home.sh"
# A sanitizer's runtime must come first among the preloaded libraries.
runtime=$(ldd "$program" | awk '/lib[at]san\.so/ {print $3; exit}')
LD_PRELOAD=${runtime:+$runtime:}$driver timeout 90 "$program" 2> "$home/stderr"
rc=$?
grep "exit driver" "$home/stderr"
if [ $rc -ne 0 ]; then
    echo "tavro_control ended with $rc" >&2
    tail -20 "$home/stderr" >&2
    exit 1
fi
if ! grep -q "exit driver: no thread left at the end" "$home/stderr"; then
    echo "tavro_control ended before the driver's check" >&2
    exit 1
fi
echo "tavro_control ended by itself with 0 and no thread left"
