#!/usr/bin/env bash
# The program itself under a private X server on tvh0: exec to its main window mapped, polled
# with xwininfo every 10 ms or so (that much polling error), and its peak memory when it is shown.
#   program_startup.sh PROGRAM [RUNS]
# Run inside the private test network, the PC's Dante services already running.
set -u
program=$1
runs=${2:-5}
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null \
    || { echo "  (no Xvfb or xwininfo: the program itself is not timed)"; exit 0; }
home=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill -KILL $pid 2>/dev/null; [ -n "${xpid:-}" ] && kill $xpid 2>/dev/null; rm -rf "$home"' EXIT
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp 2>/dev/null &
xpid=$!
until xwininfo -root -display "$display" >/dev/null 2>&1; do sleep 0.02; done

# The id of the program's main window once it is viewable: titled as the program, neither the
# splash screen (its picture's size) nor Qt's 1x1 helper windows.
main_window() {
    local id
    for id in $(xwininfo -root -tree -display "$display" \
        | awk '/"Tavro Control Panel": \("tavro_control"/ && $0 !~ / 480x280\+/ { print $1 }'); do
        xwininfo -id "$id" -display "$display" | grep -q "IsViewable" && { echo "$id"; return 0; }
    done
    return 1
}

shown=()
for k in $(seq 1 "$runs"); do
    rm -rf "$home"/*
    mkdir -p "$home/data/Velmar Dude"
    printf '[network]\ninterface=%s\n' "$(cat /sys/class/net/tvh0/ifindex)" \
        > "$home/data/Velmar Dude/Tavro Control Panel (2.0).ini"
    t0=$(date +%s%N)
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
        QT_QPA_PLATFORM=xcb DISPLAY=$display "$program" >/dev/null 2>&1 &
    pid=$!
    until main_window >/dev/null; do
        sleep 0.01
        kill -0 $pid 2>/dev/null || { echo "  run $k: the program ended before its window showed"; break; }
        if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 20000 ]; then
            echo "  run $k: no window after 20 s; its windows:"
            xwininfo -root -tree -display "$display" | grep '"tavro_control"'
            break
        fi
    done
    t1=$(date +%s%N)
    hwm=$(sed -n 's/^VmHWM:\s*//p' /proc/$pid/status 2>/dev/null)
    kill -TERM $pid 2>/dev/null
    wait $pid 2>/dev/null
    pid=
    ms=$(( (t1 - t0) / 100000 ))
    ms=$((ms / 10)).$((ms % 10))
    echo "  run $k: exec -> main window mapped ${ms} ms, VmHWM ${hwm:-?}"
    shown+=("$ms")
done
printf '%s\n' "${shown[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    printf "  exec -> main window mapped over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n",
        NR, v[int((NR + 1) / 2)], v[1], v[NR] }'
