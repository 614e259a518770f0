#!/usr/bin/env bash
# Starts the program on tvh0 with a settings file of its own and expects it to be still running
# (in its event loop) when stopped, rather than having ended or crashed on the way.
set -u
program=$1
program_settings=$'[mainwindow]\ndebug=true\n'
. "$(dirname "$0")/program_home.sh"
timeout 3 "$program"
rc=$?
if [ $rc -ne 124 ]; then
    echo "tavro_control ended with $rc before it was stopped" >&2
    exit 1
fi
echo "tavro_control was running"
