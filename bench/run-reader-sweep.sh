#!/usr/bin/env bash
# How many readers a batch run should have: the run at 2, 3, 4, 5, 6 and 8
# readers against the yardsticks, in interleaved rounds (bench/batch_rounds.py),
# on tmpfs: the 1,000 files with old outputs replaced and created anew, and
# 10,000 files of 1-5 KB created anew (per file); then the same on two CPUs
# (taskset -c 0,1, where the default has two readers). Below 1 MiB a file takes
# one thread whatever the budget, so on these inputs `--jobs N` is the default
# run with N readers. The 100 MB file alone is one file on the calling thread
# whatever the reader count: bench/run-large-file.sh measures it. Figures only.
#
#   bash bench/run-reader-sweep.sh [ROUNDS]     (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-10}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-bench -j4 --target mivo-convert mivo-generate >/dev/null
bin=build-bench
source bench/yardsticks.sh
convert="$bin/cli/mivo-convert"

work=$(mktemp -d /dev/shm/mivo-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/batch" "$work/tiny"
"$bin/bench/mivo-generate" --batch "$work/batch" >/dev/null
"$python" - "$work/tiny" <<'PY'
import random, struct, sys
random.seed(7)
for i in range(10000):
    body = bytes([0, 0x90, 0x3C, 0x40, 0, 0x80, 0x3C, 0x20]) * (random.randint(1000, 5000) // 8) + bytes([0, 0xFF, 0x2F, 0])
    with open(f"{sys.argv[1]}/t{i:05}.mid", "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(body)) + body)
PY
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable"

r() { "$python" bench/batch_rounds.py --rounds "$rounds" --warmup 2 "$@"; }
readers=()
for n in 2 3 4 5 6 8; do
  readers+=("readers-$n=$convert --jobs $n")
done
for cpus in "" "taskset -c 0,1"; do
  for fresh in "" "--fresh"; do
    outputs="old outputs replaced"
    [ -z "$fresh" ] || outputs="created anew"
    echo
    echo "== 1,000 files, $outputs${cpus:+, $cpus}; load $(cut -d' ' -f1-3 /proc/loadavg)"
    r $fresh --against copyfloor --against convfloor "copyfloor=$cpus $bin/bench/copyfloor" \
      "convfloor=$cpus $bin/bench/convfloor" "jobs-1=$cpus $convert --jobs 1" "default=$cpus $convert" \
      "${readers[@]/=/=$cpus }" -- "$work"/batch/in-*.mid
  done
  echo
  echo "== 10,000 files of 1-5 KB, created anew, per file${cpus:+, $cpus}; load $(cut -d' ' -f1-3 /proc/loadavg)"
  r --fresh --per-file --against copyfloor --against jobs-1 "copyfloor=$cpus $bin/bench/copyfloor" \
    "jobs-1=$cpus $convert --jobs 1" "default=$cpus $convert" "${readers[@]/=/=$cpus }" -- "$work"/tiny/t*.mid
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
