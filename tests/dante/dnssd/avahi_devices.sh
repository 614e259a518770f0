#!/usr/bin/env bash
# One avahi-daemon on this namespace's interface publishing N devices, each with a host name
# and address of its own (dev-I.local, 192.0.2.(9+I)) and "_netaudio-arc._udp" and
# "_netaudio-cmc._udp" services named dev-I. The addresses are published only, not taken: the
# devices answer nothing but mDNS; with "no-addresses" they are not even published. Runs
# until killed.
#
#   avahi_devices.sh N [INTERFACE] [no-addresses]
#
# VELMAR_ADS="NAME=FAMILY=ADDRESS ..." publishes "_velmar-ad._udp" services too, each named
# NAME on host NAME.local at ADDRESS with ProductFamily FAMILY (taAES67, Oxlen-Control ...);
# ADDRESS may be two, "A+B", both published for the one host.
# AVAHI_SIDE=DIR keeps the daemon's files in DIR (made if missing, left in place) rather than a
# temporary directory, for avahi_renumber.sh: "DIR/hosts" holds the published addresses, and
# when the daemon ends while "DIR/restart" exists, the file goes and the daemon starts again.
#
# Run it inside a namespace of the private test network (ip netns exec gives it a mount
# namespace of its own): the daemon's service, host and run directories are bind-mounted over
# from a temporary directory, and it talks to no message bus.
set -eu
n=$1
ifname=${2:-${TESTNET_DEV_IF:-tvd0}}
addresses=1
[ "${3:-}" = no-addresses ] && addresses=0
[ "$n" -ge 1 ] && [ "$n" -le 240 ] || { echo "avahi_devices: 1 to 240 devices" >&2; exit 2; }
if [ -n "${AVAHI_SIDE:-}" ]; then
    dir=$AVAHI_SIDE
    mkdir -p "$dir"
    rm -rf "$dir/services" "$dir/run" "$dir/restart"
else
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
trap 'exit 143' TERM
mkdir "$dir/services" "$dir/run"
: > "$dir/hosts"
for i in $(seq 1 "$n"); do
    addr=192.0.2.$((9 + i))
    [ "$addresses" = 1 ] && echo "$addr dev-$i.local" >> "$dir/hosts"
    cat > "$dir/services/dev-$i.service" <<EOF
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>dev-$i</name>
  <service><type>_netaudio-arc._udp</type><port>4440</port><host-name>dev-$i.local</host-name>
    <txt-record>arcp_vers=2.8.1</txt-record><txt-record>arcp_min=0.2.4</txt-record>
    <txt-record>router_vers=3.5.7</txt-record><txt-record>mf=VelmarT</txt-record><txt-record>model=AVX1</txt-record></service>
  <service><type>_netaudio-cmc._udp</type><port>8800</port><host-name>dev-$i.local</host-name>
    <txt-record>cmcp_vers=1.2.0</txt-record><txt-record>id=00aa00bb00cc00$(printf %02x "$i")</txt-record>
    <txt-record>process=0</txt-record><txt-record>vid=VelmarT</txt-record><txt-record>mf=VelmarT</txt-record>
    <txt-record>model=AVX1</txt-record><txt-record>server_vers=3.5.7</txt-record></service>
</service-group>
EOF
done
k=0
for ad in ${VELMAR_ADS:-}; do
    IFS== read -r name family addr <<< "$ad"
    k=$((k + 1))
    for a in ${addr//+/ }; do echo "$a $name.local" >> "$dir/hosts"; done
    cat > "$dir/services/$name.service" <<EOF
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>$name</name>
  <service><type>_velmar-ad._udp</type><port>49494</port><host-name>$name.local</host-name>
    <txt-record>Manufacturer=Velmar Dude</txt-record><txt-record>ProductFamily=$family</txt-record>
    <txt-record>ProductID=00:00:00:00:00:00:00:0c</txt-record><txt-record>Model=Tessik</txt-record>
    <txt-record>mac_addr=00:11:22:33:55:$(printf %02x "$k")</txt-record></service>
</service-group>
EOF
done
cat > "$dir/avahi-daemon.conf" <<EOF
[server]
host-name=tavro-peers
use-ipv4=yes
use-ipv6=no
allow-interfaces=$ifname
enable-dbus=no
ratelimit-interval-usec=1000000
ratelimit-burst=100000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
EOF
mount --make-rprivate / 2>/dev/null || true
mount --bind "$dir/services" /etc/avahi/services
mount --bind "$dir/hosts" /etc/avahi/hosts
mkdir -p /run/avahi-daemon
mount --bind "$dir/run" /run/avahi-daemon
while :; do
    avahi-daemon --no-chroot --no-drop-root --no-rlimits --no-proc-title -f "$dir/avahi-daemon.conf" &
    wait $! || true
    [ -e "$dir/restart" ] || break
    rm -f "$dir/restart" "$dir/run/pid"
done
