#!/usr/bin/env bash
# The large file on every core: builds the preset "bench" (build-bench/),
# writes the ~100 MB format-1 file and a format-0 file of about its size to
# tmpfs, and prints
#   1. for each file, in interleaved rounds with peak resident memory: the
#      yardsticks copyfloor and convfloor (../shared/bench, or
#      MIVO_YARDSTICKS), mivo-convert --jobs 1 and its default, and the
#      engine's steps with the scan and rescale given 1, 2, 4, 8 and all
#      usable CPUs as threads (mivo-convert-threads, which reads in ranges
#      too; "one read": the loader's one request), each run replacing the
#      output the run before left; then the format-1 file's main commands
#      with the output removed before every run;
#   2. the phases (read, scan, rescale, write, free) of each thread count,
#      medians of ROUNDS conversions;
#   3. a whole-file read into a page-aligned buffer against one 16 bytes past
#      a page start.
# Figures only; nothing passes or fails.
#
#   bash bench/run-large-file.sh [ROUNDS]     (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-10}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-bench -j4 --target mivo-convert mivo-generate mivo-convert-threads mivo-read-alignment >/dev/null
bin=build-bench
source bench/yardsticks.sh
work=$(mktemp -d /dev/shm/mivo-large-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "format 1: $("$bin/bench/mivo-generate" --large "$work/large.mid")"
echo "format 0: $("$bin/bench/mivo-generate" --large-format0 "$work/large0.mid")"
threads="$bin/bench/mivo-convert-threads"
for file in large.mid large0.mid; do
  echo
  "$python" bench/large_file_rounds.py "$rounds" "$work/$file" \
    "copyfloor=$bin/bench/copyfloor" "convfloor=$bin/bench/convfloor" \
    "jobs-1=$bin/cli/mivo-convert --jobs 1" "default=$bin/cli/mivo-convert" \
    "threads-1=$threads 1" "threads-2=$threads 2" "threads-4=$threads 4" "threads-8=$threads 8" \
    "threads-all=$threads all" "threads-all, one read=$threads --one-read all"
done

# The tables above replace an old output in every run, as a conversion run
# again does; this one creates the output anew each time.
echo
"$python" bench/large_file_rounds.py --fresh "$rounds" "$work/large.mid" \
  "copyfloor=$bin/bench/copyfloor" "convfloor=$bin/bench/convfloor" \
  "jobs-1=$bin/cli/mivo-convert --jobs 1" "default=$bin/cli/mivo-convert" "threads-all=$threads all"

echo
echo "phases of the format-1 file, medians of $rounds conversions (ms):"
for n in 1 2 4 8 all; do
  for _ in $(seq "$rounds"); do
    "$threads" --phases "$n" "$work/large.mid" 2>&1
  done | "$python" -c '
import statistics, sys
rows = [line.split() for line in sys.stdin]
names = rows[0][0:-1:2]
print(sys.argv[1].rjust(4), "threads:", ", ".join(
    f"{name} {statistics.median(float(row[2 * k + 1]) for row in rows):.1f}" for k, name in enumerate(names)))
' "$n"
done

echo
"$bin/bench/mivo-read-alignment" "$work/large.mid" "$rounds"
