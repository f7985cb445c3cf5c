#!/usr/bin/env bash
# A second run over a folder of old outputs on the disk (not tmpfs), under
# the usual descriptor limit: writes 5,000 copies of a 16 KB one-track song
# into a folder under /var/tmp, converts them once, syncs, then times each of
# ROUNDS runs over them again with `ulimit -n 1024` (each preceded by a sync),
# on CPUS CPUs (default 6, through taskset: the program's default readers
# follow them), and prints how many finished (status 0) and their times.
# PROGRAM defaults to the build's mivo-convert; a second one (an older build)
# can be given to compare. Figures only; nothing passes or fails.
#
#   bash bench/run-rerun-old-outputs.sh [ROUNDS [PROGRAM...]]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-10}"
cpus="${CPUS:-6}"
shift || true
programs=("$@")
if [ "${#programs[@]}" -eq 0 ]; then
  cmake --build build -j4 --target mivo-convert >/dev/null
  programs=("$PWD/build/cli/mivo-convert")
fi
work=$(mktemp -d /var/tmp/mivo-rerun-XXXXXX)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
# One track of note pairs with varied velocities, padded to 16 KB.
events = bytearray()
for i in range(2000):
    events += bytes([0x00, 0x90, 60 + i % 12, 20 + i % 100, 0x01, 0x80, 60 + i % 12, 10 + i % 50])
events += bytes([0x00, 0xFF, 0x2F, 0x00])
song = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events
for n in range(5000):
    with open(f"{sys.argv[1]}/song{n:04}.mid", "wb") as out:
        out.write(song)
PY
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2}'); input size $(stat -c %s "$work/song0000.mid") bytes"
for program in "${programs[@]}"; do
  (cd "$work" && ulimit -n 1024 && taskset -c "0-$((cpus - 1))" "$program" . >/dev/null)
  sync
  finished=0
  times=()
  for ((round = 1; round <= rounds; round++)); do
    sync
    start=$(date +%s%N)
    status=0
    out=$(cd "$work" && ulimit -n 1024 && taskset -c "0-$((cpus - 1))" "$program" . 2>&1) || status=$?
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000000 ))")
    if [ "$status" -eq 0 ]; then
      finished=$((finished + 1))
    else
      echo "  round $round: status $status: $(echo "$out" | tail -1)"
    fi
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  echo "$program: $finished of $rounds re-runs finished on $cpus CPUs; ms min $(echo "$sorted" | head -1)" \
       "median $(echo "$sorted" | sed -n "$(( (rounds + 1) / 2 ))p") max $(echo "$sorted" | tail -1)"
done
