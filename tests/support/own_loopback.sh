#!/usr/bin/env bash
# Runs a command with a loopback of its own (a network namespace holding only "lo"): a test
# that listens on a fixed loopback address and port then never meets another run's, as when
# two test runs share a machine. Where no namespace can be made (no root and no user
# namespaces), the command runs on the machine's loopback as before.
#
#   own_loopback.sh PROGRAM [ARG]...
set -u
if [ -z "${TAVRO_OWN_LOOPBACK:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
    if [ "$(id -u)" = 0 ]; then ns=(--net); else ns=(--net --map-root-user); fi
    if unshare "${ns[@]}" true 2>/dev/null; then
        export TAVRO_OWN_LOOPBACK=1
        exec unshare "${ns[@]}" -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
    fi
fi
exec "$@"
