#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", build-bench/) and prints every figure
# that bench/RESULTS.md records, each beside its goal:
#   1. scan + rescale throughput over the 100 MB file against a scalar
#      high-bit loop over the same bytes, both timed back to back in each
#      iteration (goal: at least 0.6 of the loop's);
#   2. 1,000 files of 5-200 KB on tmpfs, in one hyperfine run: the two
#      yardsticks copyfloor and convfloor (../shared/bench, or
#      MIVO_YARDSTICKS), mivo-convert --jobs 1, 2, 4, 8 and the default
#      (goals: --jobs 1 <= 1.2 x convfloor; the default faster than copyfloor
#      on a machine with 8 or more free CPUs);
#   3. the same batch in interleaved rounds, --jobs 1 against a minimal
#      read-whole/write-whole loop plus the in-memory scan of the same bytes;
#   4. the 100 MB file: copyfloor, --jobs 1 and the default, time and peak
#      resident memory (goal: <= 1.3 x the file's size);
#   5. the batch run's readers and one writer, in interleaved rounds
#      (batch_rounds.py): the 1,000 files at the default and at 1, 2, 4, 8
#      and 15 jobs against copyfloor and convfloor (goals: the default at
#      most 1.0 x copyfloor, --jobs 1 within 1.2 x convfloor), 20,000 files of
#      1 KB and 1,000 against 10,000 files per file, a failing first file
#      against --jobs 1, and eight readers under a 256 MiB address-space
#      limit (address_space.py).
# Nothing here passes or fails; the figures are for reading. The Python
# helpers beside this script print the summaries.
#
#   bash bench/run-benchmarks.sh [RUNS]     (RUNS: runs of each batch command, default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-bench -j"$(nproc)" \
  --target mivo-convert mivo-generate mivo-bench-scan mivo-copy-loop mivo-scan-files >/dev/null
bin=build-bench
source bench/yardsticks.sh

# tmpfs, so that disk write-back stays out of the figures.
work=$(mktemp -d /dev/shm/mivo-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/batch" "$work/copies"

echo "== Machine"
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) logical CPUs usable"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "memory: $(free -g | awk '/^Mem:/ { print $2 " GiB" }'); kernel $(uname -r); $(g++ --version | head -1)"
echo

echo "== Inputs (generated, deterministic)"
large_summary=$("$bin/bench/mivo-generate" --large "$work/large.mid")
batch_summary=$("$bin/bench/mivo-generate" --batch "$work/batch")
echo "large: $large_summary"
echo "batch: $batch_summary"
echo

echo "== In memory (Google Benchmark, medians of 10 repetitions of at least 2 s)"
"$bin/bench/mivo-bench-scan" --benchmark_min_time=2 --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/scan.json" --benchmark_out_format=json >/dev/null 2>&1
"$python" bench/summarise_scan.py "$work/scan.json"
echo

echo "== Batch of 1,000 files on tmpfs (one hyperfine run, $runs runs each)"
convert="$bin/cli/mivo-convert"
"$python" bench/time_commands.py --runs "$runs" --json "$work/batch.json" --against convfloor --against copyfloor \
  --against jobs-1 \
  "copyfloor=$bin/bench/copyfloor" "convfloor=$bin/bench/convfloor" \
  "jobs-1=$convert --jobs 1" "jobs-2=$convert --jobs 2" "jobs-4=$convert --jobs 4" "jobs-8=$convert --jobs 8" \
  "default=$convert" -- "$work"/batch/in-*.mid
echo
echo "== The same with --jobs 1, in interleaved rounds with the in-memory scan + rescale ($runs rounds)"
# hyperfine runs all runs of one command before the next, so a drift of the
# machine (a shared virtual machine) enters the comparison; here every round
# times all four back to back and the goal is judged on each round's ratio.
"$python" bench/interleaved_rounds.py "$runs" "$convert" "$bin/bench/mivo-copy-loop" "$work/copies" \
  "$bin/bench/mivo-scan-files" "$work"/batch/in-*.mid
echo

echo "== The 100 MB file (hyperfine, 10 runs each)"
"$python" bench/time_commands.py --runs 10 --json "$work/large.json" --against copyfloor --against jobs-1 \
  "copyfloor=$bin/bench/copyfloor" "jobs-1=$convert --jobs 1" "default=$convert" -- "$work/large.mid"
echo
echo "== Peak resident memory converting the 100 MB file"
"$python" bench/peak_memory.py "$work/large.mid" "$large_summary" \
  "copyfloor=1=$bin/bench/copyfloor" "jobs-1=1=$convert --jobs 1" "default=1=$convert"
echo

echo "== Batch run: readers and one writer (interleaved rounds: every round runs each command once)"
# MIVO_BEFORE may name an earlier mivo-convert to time beside this one.
before=()
if [ -n "${MIVO_BEFORE:-}" ]; then before=("before-default=$MIVO_BEFORE"); fi
rounds() { "$python" bench/batch_rounds.py --rounds "$runs" "$@"; }
echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine moves every command of a round alike)"
echo "-- 1,000 files of 5-200 KB"
rounds --against copyfloor --against convfloor --against jobs-1 \
  "copyfloor=$bin/bench/copyfloor" "convfloor=$bin/bench/convfloor" "default=$convert" "${before[@]}" \
  "jobs-1=$convert --jobs 1" "jobs-2=$convert --jobs 2" "jobs-4=$convert --jobs 4" "jobs-8=$convert --jobs 8" \
  "jobs-15=$convert --jobs 15" -- "$work"/batch/in-*.mid
echo "-- 20,000 files of 1 KB, per file"
mkdir -p "$work/tiny"
"$bin/bench/mivo-generate" 7 1024 "$work/tiny/seed.mid" >/dev/null
"$python" -c 'import shutil, sys; [shutil.copyfile(sys.argv[1], f"{sys.argv[2]}/t{i:05}.mid") for i in range(20000)]' \
  "$work/tiny/seed.mid" "$work/tiny"
rm "$work/tiny/seed.mid"
rounds --per-file --against copyfloor "copyfloor=$bin/bench/copyfloor" "default=$convert" "${before[@]}" \
  "jobs-1=$convert --jobs 1" -- "$work"/tiny/t*.mid
echo "-- 1,000 against 10,000 files (the batch, and ten copies of it in folders of their own), per file"
for copy in 0 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$work/many/$copy"
  cp "$work"/batch/in-*.mid "$work/many/$copy/"
done
for list in "$work/many/0/in-*.mid" "$work/many/*/in-*.mid"; do
  # shellcheck disable=SC2086 # the pattern is expanded here on purpose
  set -- $list
  echo "$# files:"
  rounds --per-file --against copyfloor "copyfloor=$bin/bench/copyfloor" "default=$convert" "jobs-1=$convert --jobs 1" -- "$@"
done
echo "-- a failing first file: before the 1,000 files, and before a 2 GB (sparse) file"
printf 'MThd\0\0\0\6\0\2\0\0\0\140' >"$work/bad.mid"
truncate -s 2000000000 "$work/sparse.mid"
rounds --against jobs-1 "jobs-1=$convert --jobs 1" "default=$convert" "jobs-8=$convert --jobs 8" -- \
  "$work/bad.mid" "$work"/batch/in-*.mid
rounds --against jobs-1 "jobs-1=$convert --jobs 1" "default=$convert" "jobs-8=$convert --jobs 8" -- \
  "$work/bad.mid" "$work/sparse.mid"
echo "-- eight readers over the 1,000 files under a 256 MiB address-space limit"
"$python" bench/address_space.py 256 "$convert" --jobs 8 "$work"/batch/in-*.mid
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
