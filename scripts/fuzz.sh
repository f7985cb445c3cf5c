#!/usr/bin/env bash
# Builds the scan fuzzer (preset "fuzz": clang, libFuzzer + ASan + UBSan, in
# build-fuzz/) and runs it for SECONDS (default 60) on all cores but a few,
# seeded from the project's MIDI files. Stops with a non-zero status on the
# first breach and prints the end of each log that reports one; the input that
# caused it is left in build-fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${1:-60}"
if [ "$#" -gt 0 ]; then
  shift
fi

build="$root/build-fuzz"
fuzzer="$build/fuzz/mivo-fuzz-scan"
seeds="$build/seeds"        # made anew each run from the project's MIDI files
corpus="$build/corpus"      # kept: what earlier runs found
artifacts="$build/artifacts"
logs="$build/logs"          # one log per worker, fuzz-<n>.log, and the
run_log="$logs/run.log"     # run's own, which repeats every worker's log

cmake --preset fuzz
cmake --build --preset fuzz --target mivo-fuzz-scan -j"$(nproc)"

rm -rf "$seeds" "$logs"
mkdir -p "$seeds" "$corpus" "$artifacts" "$logs"
# Named by a hash of their path: seeds from different folders may share a name.
find fuzz/corpus tests -type f \( -iname '*.mid' -o -iname '*.midi' \) -print0 |
  while IFS= read -r -d '' file; do
    cp "$file" "$seeds/$(printf '%s' "$file" | md5sum | cut -c1-16).mid"
  done

workers=$(( $(nproc) > 4 ? $(nproc) - 2 : 1 ))
echo "scan fuzzer: $workers workers for $seconds s, logs in $logs/"
# One independent fuzzer per worker, sharing the working corpus; libFuzzer
# writes each worker's log into its working folder, hence the cd. Leak
# detection is off: what the scan allocates is owned (lists kept from input
# to input, a few vectors and the threads of the concurrent walk), and
# LeakSanitizer would scan the offset lists after every input.
status=0
(
  cd "$logs"
  "$fuzzer" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" -reload=1 \
    -max_len=16384 -detect_leaks=0 -print_final_stats=1 \
    -dict="$root/fuzz/midi.dict" -artifact_prefix="$artifacts/" \
    "$@" "$corpus" "$seeds"
) >"$run_log" 2>&1 || status=$?

shopt -s nullglob
worker_logs=("$logs"/fuzz-*.log)
breach='^==[0-9]+==ERROR|deadly signal|scan fuzzer:|runtime error'
failed_logs=()
for log in "${worker_logs[@]}"; do
  if grep -qE "$breach" "$log"; then
    failed_logs+=("$log")
  fi
done

# /dev/null keeps awk from reading standard input when there is no log.
runs=$(awk '/^stat::number_of_executed_units/ { total += $2 } END { print total + 0 }' "${worker_logs[@]}" /dev/null)
inputs=$(find "$corpus" -type f | wc -l)
echo "scan fuzzer: $runs executions in $seconds s by $workers workers; corpus $inputs inputs"

if [ "${#worker_logs[@]}" -eq 0 ]; then
  tail -n 40 "$run_log"
  echo "scan fuzzer: FAILED (no worker wrote a log; status $status)"
  exit 1
fi
if [ "$status" -ne 0 ] || [ "${#failed_logs[@]}" -gt 0 ]; then
  for log in "${failed_logs[@]}"; do
    echo "--- $log"
    tail -n 40 "$log"
  done
  echo "scan fuzzer: FAILED (status $status; inputs in $artifacts/)"
  exit 1
fi
