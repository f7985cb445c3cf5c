#!/usr/bin/env bash
# Builds the scan fuzzer (clang, libFuzzer + ASan + UBSan) in build-fuzz/ and
# runs it for SECONDS (default 60) on all cores but a few, seeded from the
# project's MIDI files. Stops with a non-zero status on the first breach; the
# input that caused it is left in build-fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target mivo-fuzz-scan -j"$(nproc)"

# Seeds: the fuzzer's own corpus and every MIDI file of the tests. The
# working corpus in build-fuzz/ keeps what earlier runs found.
seeds="build-fuzz/seeds"
rm -rf "$seeds" && mkdir -p "$seeds" build-fuzz/corpus build-fuzz/artifacts
find fuzz/corpus tests -type f \( -iname '*.mid' -o -iname '*.midi' \) -print0 |
  while IFS= read -r -d '' file; do
    cp "$file" "$seeds/$(printf '%s' "$file" | md5sum | cut -c1-16).mid"
  done

workers=$(( $(nproc) > 4 ? $(nproc) - 2 : 1 ))
logs="$PWD/build-fuzz/logs"
rm -rf "$logs" && mkdir -p "$logs"
# One independent fuzzer per worker, sharing the working corpus. Leak
# detection is off: the scan allocates nothing, and LeakSanitizer would scan
# the 256 MB of offset lists after every input that allocates.
status=0
(cd "$logs" && ../fuzz/mivo-fuzz-scan \
  -jobs="$workers" -workers="$workers" -max_total_time="$seconds" -reload=1 \
  -max_len=16384 -detect_leaks=0 -print_final_stats=1 \
  -dict="$PWD/../../fuzz/midi.dict" -artifact_prefix="$PWD/../artifacts/" \
  "$@" ../corpus ../seeds) >/dev/null 2>&1 || status=$?

runs=$(grep -h '^stat::number_of_executed_units' "$logs"/fuzz-*.log | awk '{ total += $2 } END { print total + 0 }')
echo "scan fuzzer: $runs executions in ${seconds} s by $workers workers; corpus $(ls build-fuzz/corpus | wc -l) inputs"
if [ "$status" -ne 0 ] || grep -qlE '^==[0-9]+==ERROR|deadly signal|scan fuzzer:|runtime error' "$logs"/fuzz-*.log; then
  for log in $(grep -lE '^==[0-9]+==ERROR|deadly signal|scan fuzzer:|runtime error' "$logs"/fuzz-*.log); do
    echo "--- $log"; tail -n 40 "$log"
  done
  echo "scan fuzzer: FAILED (inputs in build-fuzz/artifacts/)"
  exit 1
fi
