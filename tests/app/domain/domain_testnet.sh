#!/usr/bin/env bash
# A simulated domain manager in the device namespace of the private test network (DNS on
# 192.0.2.2:53, HTTPS 8443, TLS service 8444, with certificates made now) and the test in the
# host namespace, which resolves through that DNS server: its /etc/resolv.conf is replaced in a
# mount namespace of its own. The test finds everything else in DOMAIN_E2E_DIR.
# With "mdns" first the DNS server answers with a name error and the manager is advertised by
# multicast DNS as "ddm.local." instead (python3-zeroconf).
#   domain_testnet.sh [mdns] TESTNET_SH PYTHON SIM_DIR TEST_BINARY [ARG]...
set -eu
mode=unicast
if [ "$1" = mdns ]; then mode=mdns; shift; fi
testnet=$1 python=$2 simdir=$3
shift 3
[ "$(id -u)" = 0 ] || { echo "skipped: needs root" >&2; exit 77; }
if [ $mode = mdns ] && ! "$python" -c "import zeroconf" 2>/dev/null; then
    echo "skipped: python3-zeroconf missing" >&2; exit 77
fi
extra='"dns_mode": "normal"'
[ $mode = mdns ] && extra='"dns_mode": "rcode3", "mdns": true, "mdns_host": "ddm.local."'

command -v unshare >/dev/null || { echo "skipped: unshare is missing" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ones=11111111111111111111111111111111
twos=22222222222222222222222222222222
cat > "$dir/sim.json" <<JSON
{"devices": [], "config_service_interfaces": [{"name": "tvh0", "mac": "02:00:00:00:00:01"}],
 "domain_manager": {"bind": "192.0.2.2", "cert_dir": "$dir/certs", "dns_port": 53,
   "https_port": 8443, "tls_port": 8444, "search_domain": "tavro.test", "srv_target": "192.0.2.2",
   "users": {"admin": "s3cr\\u20act"}, $extra,
   "domains": [{"id": "$ones", "name": "Studio", "short_id": 7, "role": 3, "flags": 1},
               {"id": "$twos", "name": "Hall", "short_id": 9, "role": 1}]}}
JSON
printf 'nameserver 192.0.2.2\nsearch tavro.test\n' > "$dir/resolv.conf"
(cd "$simdir" && "$python" -m tavro_sim.domain_certs "$dir/certs" >/dev/null)
set +e
"$testnet" -d "cd $simdir && exec $python -m tavro_sim --config $dir/sim.json --only domain_manager --control $dir/ddm.sock --log $dir/ddm.log --ready $dir/ddm.ready" \
    -- env DOMAIN_E2E_DIR="$dir" DOMAIN_E2E_MODE=$mode unshare --mount --propagation private \
    sh -c 'mount --bind "$DOMAIN_E2E_DIR/resolv.conf" /etc/resolv.conf && exec "$@"' sh "$@"
rc=$?
exit $rc
