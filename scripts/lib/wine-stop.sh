#!/usr/bin/env bash
# Ends the Wine server of each Wine root given (a MIVO_WINE_ROOT of
# scripts/lib/wine-env.sh, whose prefix is ROOT/prefix), and with it every Wine
# process of that prefix: the background programs (services, devices, RPC)
# that the server keeps alive would otherwise outlive the tests by minutes.
# A root whose server does not run is left as it is. ctest runs this once the
# Windows tests are done (the fixture "wine" of tests/CMakeLists.txt).
#
#   bash scripts/lib/wine-stop.sh ROOT...
set -uo pipefail
for root in "$@"; do
  [ -d "$root/prefix" ] || continue
  # Wine takes a relative WINEPREFIX for another prefix than the server's.
  root=$(realpath "$root")
  # -k asks the running server to end its processes and itself, and starts
  # none; -w then waits until it has.
  WINEPREFIX="$root/prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$root/prefix" wineserver -w 2>/dev/null || true
done
exit 0
