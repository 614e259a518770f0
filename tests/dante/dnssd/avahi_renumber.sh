#!/usr/bin/env bash
# Gives a host that avahi_devices.sh publishes (with AVAHI_SIDE=DIR) a new address. live: the
# daemon reloads its hosts (SIGHUP), withdrawing the old address record and publishing the new
# one; restart: the daemon is killed (no goodbye) and starts again, probing and announcing its
# names anew with the same TXT records; swap: as live, and the host that held ADDRESS takes
# HOST's old address. Returns once the signal is sent.
#
#   avahi_renumber.sh DIR HOST ADDRESS live|restart|swap
set -eu
dir=$1 host=$2 addr=$3 mode=$4
pid=$(cat "$dir/run/pid")
old=$(sed -n "s/^\([0-9.]*\) $host\.local\$/\1/p" "$dir/hosts")
swap=(-e "")
[ "$mode" = swap ] && swap=(-e "s/^${addr//./\\.} \(.*\)\$/$old \1/" -e t)
# written in place: the daemon sees the file through a bind mount of it
hosts=$(sed "${swap[@]}" -e "s/^[0-9.]* $host\.local\$/$addr $host.local/" "$dir/hosts")
printf '%s\n' "$hosts" > "$dir/hosts"
grep -q "^$addr $host\.local\$" "$dir/hosts" || { echo "avahi_renumber: no host $host" >&2; exit 2; }
case "$mode" in
    live | swap) kill -HUP "$pid" ;;
    restart) touch "$dir/restart"; kill -KILL "$pid" ;;
    *) echo "avahi_renumber: live, restart or swap" >&2; exit 2 ;;
esac
