#!/bin/sh
# Runs a command without root's override of permission bits, so that a folder or file a
# test has made read-only refuses it as it refuses every other user. As another user the
# bits apply already. Where root cannot give the override up, the command runs as it is
# (its tests then find that their refusals do not hold).
if [ "$(id -u)" = 0 ] && setpriv --bounding-set -dac_override,-dac_read_search -- true 2>/dev/null; then
  exec setpriv --bounding-set -dac_override,-dac_read_search -- "$@"
fi
exec "$@"
