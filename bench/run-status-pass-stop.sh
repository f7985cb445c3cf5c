#!/usr/bin/env bash
# How promptly a stop ends mivo-convert.exe under Wine before its first output, while it asks after
# each of 20,000 listed inputs (bench/status_pass_stop.py): builds mivo-convert.exe in
# build-windows/ (configured by scripts/build-windows.sh), writes 20,000 small songs into a folder on
# the Wine prefix's C: drive (files on Z: make Wine print a notice for each) and signals runs over
# that folder at --jobs 1 and the default, at each delay given. Figures only.
#
#   bash bench/run-status-pass-stop.sh [ROUNDS [DELAY...]]     (default 3 rounds, 3 and 6 s)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
shift || true
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(3 6)

cmake --build build-windows -j4 --target mivo-convert >/dev/null 2>&1
# shellcheck source=../scripts/lib/wine-env.sh
. scripts/lib/wine-env.sh
work="$WINEPREFIX/drive_c/mivo-status-pass"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/songs"
/usr/bin/python3 - "$work/songs" <<'PY'
import struct, sys
events = bytearray()
for velocity in range(1, 128):
    events += bytes([0, 0x90, 0x3C, velocity, 0, 0x80, 0x3C, 128 - velocity])
events += bytes([0, 0xFF, 0x2F, 0])
song = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events
for i in range(20000):
    with open(f"{sys.argv[1]}/s{i:05}.mid", "wb") as out:
        out.write(song)
PY
cp build-windows/cli/mivo-convert.exe "$work/"
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 0; do
  /usr/bin/python3 bench/status_pass_stop.py "$rounds" "$work/mivo-convert.exe" "$work/songs" \
    'C:\mivo-status-pass\songs' "$jobs" "${delays[@]}"
done
