#!/usr/bin/env bash
# Domain-manager discovery by multicast DNS in the private test network: the simulated manager
# in the device namespace answers unicast DNS with a name error and advertises its SRV record
# with python3-zeroconf; the test binary in the host namespace must find it.
#   mdns_testnet.sh TESTNET_SH PYTHON SIM_DIR TEST_BINARY
set -eu
testnet=$1 python=$2 simdir=$3 binary=$4
[ "$(id -u)" = 0 ] || { echo "skipped: needs root" >&2; exit 77; }
"$python" -c "import zeroconf" 2>/dev/null || { echo "skipped: python3-zeroconf missing" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/sim.json" <<JSON
{"devices": [], "domain_manager": {"bind": "192.0.2.2", "cert_dir": "$dir/certs", "dns_port": 53,
 "https_port": 8443, "tls_port": 8444, "dns_mode": "rcode3", "mdns": true, "mdns_host": "ddm.local."}}
JSON
(cd "$simdir" && "$python" -m tavro_sim.domain_certs "$dir/certs" >/dev/null)
exec "$testnet" -d "cd $simdir && exec $python -m tavro_sim --config $dir/sim.json --only domain_manager" \
    -- env DDM_CERT_DIR="$dir/certs" "$binary"
