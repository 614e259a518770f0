#!/usr/bin/env bash
# Starts the program on tvh0 with a settings file of its own and expects it to be still running
# (in its event loop) when stopped, rather than having ended or crashed on the way.
set -u
program=$1
if [ ! -e /sys/class/net/tvh0/ifindex ]; then
    echo "needs the test network's interface tvh0" >&2
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/Velmar Dude"
printf '[network]\ninterface=%s\n[mainwindow]\ndebug=true\n' "$(cat /sys/class/net/tvh0/ifindex)" \
    > "$home/data/Velmar Dude/Tavro Control Panel (2.0).ini"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen timeout 3 "$program"
rc=$?
if [ $rc -ne 124 ]; then
    echo "tavro_control ended with $rc before it was stopped" >&2
    exit 1
fi
echo "tavro_control was running"
