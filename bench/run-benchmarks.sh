#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", build-stress/) and prints every figure
# that bench/RESULTS.md records, each beside its goal:
#   1. scan + rescale throughput over the 100 MB file against a scalar
#      high-bit loop over the same bytes (goal: at least 0.6 of the loop);
#   2. 1,000 files of 5-200 KB on tmpfs: mivo-convert against cp and against
#      a minimal read-whole/write-whole loop, medians by hyperfine, beside the
#      in-memory scan + rescale of the same bytes
#      (goal: mivo-convert <= 1.2 x (loop + in-memory scan));
#   3. peak resident memory of mivo-convert converting the 100 MB file
#      (goal: <= file size + 4 bytes per offset-list entry used + 10 MB).
# Nothing here passes or fails; the figures are for reading.
#
#   bash bench/run-benchmarks.sh [RUNS]     (RUNS: hyperfine runs per command, default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build build-stress -j"$(nproc)" --target mivo-convert mivo-generate mivo-bench-scan mivo-copy-loop >/dev/null
bin=build-stress

# tmpfs, so that disk write-back stays out of the figures.
work=$(mktemp -d /dev/shm/mivo-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/batch" "$work/copies"

echo "== Machine"
echo "cpu: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) logical CPUs"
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
"$python" - "$work/scan.json" <<'EOF'
import json, sys
runs = {b["run_name"].removesuffix("/real_time"): b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
scan, scan_only, loop, batch = (runs[n] for n in ("ScanAndRescale/large", "Scan/large", "HighBitLoop/large", "ScanAndRescale/batch"))
mb = lambda b: b["bytes_per_second"] / 1e6
ratio = mb(scan) / mb(loop)
print(f"scan + rescale, 100 MB file: {scan['real_time']:.1f} ms, {mb(scan):.0f} MB/s")
print(f"  of which the scan alone:   {scan_only['real_time']:.1f} ms, {mb(scan_only):.0f} MB/s ({mb(scan_only) / mb(loop):.2f} x the loop)")
print(f"high-bit loop, same bytes:   {loop['real_time']:.1f} ms, {mb(loop):.0f} MB/s")
print(f"ratio: {ratio:.2f} x the loop (goal >= 0.6: {'met' if ratio >= 0.6 else 'NOT met'})")
print(f"scan + rescale, batch of 1,000 files: {batch['real_time']:.1f} ms")
open(sys.argv[1] + ".batch_ms", "w").write(str(batch["real_time"]))
EOF
echo

echo "== Batch of 1,000 files on tmpfs (hyperfine, $runs runs each)"
mapfile -t inputs < <(find "$work/batch" -name 'in-*.mid' | sort)
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/batch.json" \
  --command-name "mivo-convert" "$bin/cli/mivo-convert ${inputs[*]}" \
  --command-name "read/write loop" "$bin/bench/mivo-copy-loop ${inputs[*]}" \
  --command-name "cp" "cp -t $work/copies ${inputs[*]}" >/dev/null
"$python" - "$work/batch.json" "$(cat "$work/scan.json.batch_ms")" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
median = {name: r["median"] * 1000 for name, r in results.items()}
scan = float(sys.argv[2])
for name in ("mivo-convert", "read/write loop", "cp"):
    r = results[name]
    print(f"{name:16} median {median[name]:7.1f} ms  (mean {r['mean'] * 1000:.1f} ms, sd {r['stddev'] * 1000:.1f} ms)")
bound = 1.2 * (median["read/write loop"] + scan)
print(f"in-memory scan + rescale of the same bytes: {scan:.1f} ms")
print(f"goal: mivo-convert <= 1.2 x (loop + scan) = {bound:.1f} ms: "
      f"{'met' if median['mivo-convert'] <= bound else 'NOT met'} "
      f"({median['mivo-convert'] / (median['read/write loop'] + scan):.2f} x loop + scan)")
print(f"mivo-convert is {median['mivo-convert'] / median['read/write loop']:.2f} x the read/write loop alone, "
      f"{median['mivo-convert'] / median['cp']:.2f} x cp")
EOF
echo

echo "== Peak resident memory converting the 100 MB file"
"$python" - "$bin/cli/mivo-convert" "$work/large.mid" "$large_summary" <<'EOF'
import json, os, resource, subprocess, sys
program, path, summary = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
done = subprocess.run([program, path], capture_output=True, text=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
size = os.path.getsize(path)
entries = summary["entries"]
goal = size + 4 * entries + 10 * 2**20
print(f"result: {done.stdout.strip()}")
print(f"file {size / 2**20:.1f} MiB, {entries:,} list entries ({4 * entries / 2**20:.1f} MiB)")
print(f"peak RSS {peak / 2**20:.1f} MiB; goal <= {goal / 2**20:.1f} MiB: {'met' if peak <= goal else 'NOT met'} "
      f"({(peak - size - 4 * entries) / 2**20:.1f} MiB beyond file and lists)")
EOF
