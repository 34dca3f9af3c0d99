#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is loopback, so that a
# test can reach nothing but the servers the tests start on 127.0.0.1: an address outside fails at
# once instead of reaching the network. Root gets the namespace directly; another user through a
# user namespace. Where neither is allowed, the command runs unisolated, with a warning.
set -euo pipefail
if [ "${ZELQOR_ISOLATED:-0}" = 1 ]; then
  exec "$@"
fi
enter=(unshare --net)
[ "$(id -u)" -eq 0 ] || enter=(unshare --net --map-root-user)
if "${enter[@]}" true 2>/dev/null; then
  exec "${enter[@]}" env ZELQOR_ISOLATED=1 bash -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
echo "WARNING: cannot make a network namespace here (unshare --net refused): the tests run with the" >&2
echo "WARNING: machine's network, and nothing stops a test that reaches past loopback." >&2
exec "$@"
