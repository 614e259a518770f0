# Sourced on the host side of the measuring scripts' test network.
# start_program WORK PROGRAM SIM: the simulator's local services, an Xvfb display and the
# program's settings on tvh0, then, once the daemon beside has probed and announced its names,
# tavro_control under that display; its process id in prog.
start_program() {
    local work=$1 program=$2 sim=$3 display i
    (cd "$sim" && exec /usr/bin/python3 -m tavro_sim --config "$sim/../e2e/e2e_devices.json" \
        --only conmon_server,config_service --log "$work/host.log" --ready "$work/host.ready") &
    for i in $(seq 1 100); do [ -e "$work/host.ready" ] && break; sleep 0.1; done
    display=:$((200 + $$ % 500))
    Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    sleep 1
    mkdir -p "$work/home/data/Velmar Dude"
    printf "[network]\ninterface=%s\n" "$(cat /sys/class/net/tvh0/ifindex)" \
        > "$work/home/data/Velmar Dude/Tavro Control Panel (2.0).ini"
    sleep 8
    HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config DISPLAY=$display \
        "$program" > "$work/program.log" 2>&1 &
    prog=$!
}
