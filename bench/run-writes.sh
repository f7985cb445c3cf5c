#!/usr/bin/env bash
# Outputs written beside their names and put in place in list order: the
# batch of 1,000 files and the 100 MB file, with old outputs replaced and
# created anew, on tmpfs and on a disk folder, each command once per round in
# interleaved rounds (bench/batch_rounds.py) against copyfloor and convfloor:
# the default run, --jobs 1, the flush before each rename (--sync), the
# default held to two CPUs, and an earlier mivo-convert (MIVO_BEFORE) beside
# them; then 10,000 files of 1-5 KB, per file, the default against --jobs 1.
# The disk folder is MIVO_DISK_DIR (default: a folder under $HOME, which must
# not be tmpfs). Nothing passes or fails; the figures are for reading.
#
#   bash bench/run-writes.sh [ROUNDS]     (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-bench -j4 --target mivo-convert mivo-generate >/dev/null
bin=build-bench
source bench/yardsticks.sh
new="$bin/cli/mivo-convert"
before=()
before2=()
if [ -n "${MIVO_BEFORE:-}" ]; then
  before=("before-default=$MIVO_BEFORE")
  before2=("before-2cpu=taskset -c 0,1 $MIVO_BEFORE")
fi

memory=$(mktemp -d /dev/shm/mivo-writes-XXXXXX)
disk=$(mktemp -d "${MIVO_DISK_DIR:-$HOME}/mivo-writes-XXXXXX")
trap 'rm -rf "$memory" "$disk"' EXIT
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "disk folder: $disk on $(df -T "$disk" | awk 'NR == 2 { print $2 " (" $1 ")" }')"
for d in "$memory" "$disk"; do
  mkdir -p "$d/batch" "$d/tiny"
  "$bin/bench/mivo-generate" --batch "$d/batch" >/dev/null
  "$bin/bench/mivo-generate" --large "$d/large.mid" >/dev/null
  "$python" - "$d/tiny" <<'PY'
import random, struct, sys
random.seed(7)
for i in range(10000):
    body = bytes([0, 0x90, 0x3C, 0x40, 0, 0x80, 0x3C, 0x20]) * (random.randint(1000, 5000) // 8) + bytes([0, 0xFF, 0x2F, 0])
    with open(f"{sys.argv[1]}/t{i:05}.mid", "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(body)) + body)
PY
done

r() { "$python" bench/batch_rounds.py --rounds "$rounds" --warmup 1 --settle "$@"; }
for d in "$memory" "$disk"; do
  for fresh in "" "--fresh"; do
    echo
    echo "== $d: 1,000 files, ${fresh:+created anew}${fresh:-old outputs replaced}; load $(cut -d' ' -f1-3 /proc/loadavg)"
    r $fresh --against copyfloor --against default --against convfloor \
      "copyfloor=$bin/bench/copyfloor" "convfloor=$bin/bench/convfloor" "${before[@]}" "default=$new" \
      "sync=$new --sync" "jobs-1=$new --jobs 1" "${before2[@]}" "default-2cpu=taskset -c 0,1 $new" -- "$d"/batch/in-*.mid
    echo "== $d: the 100 MB file, ${fresh:+created anew}${fresh:-old output replaced}; load $(cut -d' ' -f1-3 /proc/loadavg)"
    r $fresh --against copyfloor --against default "copyfloor=$bin/bench/copyfloor" "${before[@]}" "default=$new" \
      "sync=$new --sync" "jobs-1=$new --jobs 1" -- "$d/large.mid"
  done
  echo "== $d: 10,000 files of 1-5 KB, old outputs replaced, per file; load $(cut -d' ' -f1-3 /proc/loadavg)"
  r --per-file --against jobs-1 "copyfloor=$bin/bench/copyfloor" "${before[@]}" "default=$new" "jobs-1=$new --jobs 1" \
    -- "$d"/tiny/t*.mid
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
