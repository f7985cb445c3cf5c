#!/usr/bin/env bash
# How promptly a stop ends mivo-convert: builds the preset "bench"
# (build-bench/), writes the ~100 MB format-1 file and a 2 GB one (the largest
# the program takes) to tmpfs, and prints for each at --jobs 1 and the
# default the time from SIGINT to the exit at each phase of the conversion
# (bench/stop_latency.py), with how many runs stopped and how many finished.
# Figures only; nothing passes or fails. Needs some 6 GB of memory.
#
#   bash bench/run-stop-latency.sh [ROUNDS]     (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-bench -j4 --target mivo-convert mivo-generate mivo-convert-threads >/dev/null
bin=build-bench
work=$(mktemp -d /dev/shm/mivo-stops-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "100 MB: $("$bin/bench/mivo-generate" --large "$work/large.mid")"
echo "2 GB: $("$bin/bench/mivo-generate" 2026 2147000000 "$work/huge.mid")"
echo
threads="$bin/bench/mivo-convert-threads --phases"
convert="$bin/cli/mivo-convert"
for file in large.mid huge.mid; do
  "$python" bench/stop_latency.py "$rounds" "$work/$file" \
    "$threads 1" "jobs 1=$convert --jobs 1" "$threads all" "default=$convert"
done
