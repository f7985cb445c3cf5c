#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", build-bench/) and prints every figure
# that bench/RESULTS.md records, each beside its goal:
#   1. scan + rescale throughput over the 100 MB file against a scalar
#      high-bit loop over the same bytes, both timed back to back in each
#      iteration (goal: at least 0.6 of the loop's);
#   2. 1,000 files of 5-200 KB on tmpfs: mivo-convert against cp and against
#      a minimal read-whole/write-whole loop, medians by hyperfine, then the
#      same in interleaved rounds beside the in-memory scan + rescale of the
#      same bytes (goal: mivo-convert <= 1.2 x (loop + in-memory scan));
#   3. peak resident memory of mivo-convert converting the 100 MB file
#      (goal: <= file size + 4 bytes per offset-list entry used + 10 MB).
# Nothing here passes or fails; the figures are for reading.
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
runs = {b["run_name"].removesuffix("/real_time").removesuffix("/manual_time"): b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
scan, scan_only, loop, paired, batch = (runs[n] for n in (
    "ScanAndRescale/large", "Scan/large", "HighBitLoop/large", "ScanAndRescaleToLoop/large", "ScanAndRescale/batch"))
mb = lambda b: b["bytes_per_second"] / 1e6
ratio = paired["ratio"]
print(f"scan + rescale, 100 MB file: {scan['real_time']:.1f} ms, {mb(scan):.0f} MB/s")
print(f"  of which the scan alone:   {scan_only['real_time']:.1f} ms, {mb(scan_only):.0f} MB/s ({mb(scan_only) / mb(loop):.2f} x the loop)")
print(f"high-bit loop, same bytes:   {loop['real_time']:.1f} ms, {mb(loop):.0f} MB/s")
print(f"ratio of the separate medians: {mb(scan) / mb(loop):.2f}")
print(f"ratio, both timed back to back in each iteration: {ratio:.2f} x the loop "
      f"(goal >= 0.6: {'met' if ratio >= 0.6 else 'NOT met'})")
print(f"scan + rescale, batch of 1,000 files: {batch['real_time']:.1f} ms")
EOF
echo

echo "== Batch of 1,000 files on tmpfs (hyperfine, $runs runs each)"
mapfile -t inputs < <(find "$work/batch" -name 'in-*.mid' | sort)
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/batch.json" \
  --command-name "mivo-convert" "$bin/cli/mivo-convert ${inputs[*]}" \
  --command-name "read/write loop" "$bin/bench/mivo-copy-loop ${inputs[*]}" \
  --command-name "cp" "cp -t $work/copies ${inputs[*]}" >/dev/null
"$python" - "$work/batch.json" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name in ("mivo-convert", "read/write loop", "cp"):
    r = results[name]
    print(f"{name:16} median {r['median'] * 1000:7.1f} ms  (mean {r['mean'] * 1000:.1f} ms, sd {r['stddev'] * 1000:.1f} ms)")
EOF
echo
echo "== The same, in interleaved rounds with the in-memory scan + rescale ($runs rounds)"
# hyperfine runs all runs of one command before the next, so a drift of the
# machine (a shared virtual machine) enters the comparison; here every round
# times all four back to back and the goal is judged on each round's ratio.
"$python" - "$runs" "$bin/cli/mivo-convert" "$bin/bench/mivo-copy-loop" "$work/copies" \
  "$bin/bench/mivo-scan-files" "${inputs[@]}" <<'EOF'
import statistics, subprocess, sys, time
rounds, convert, loop, copies, scan = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
inputs = sys.argv[6:]
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000
figures = {"mivo-convert": [], "read/write loop": [], "cp": [], "scan": [], "ratio": []}
for round in range(rounds + 3):
    row = {
        "mivo-convert": timed([convert, *inputs]),
        "read/write loop": timed([loop, *inputs]),
        "cp": timed(["cp", "-t", copies, *inputs]),
        "scan": float(subprocess.run([scan, *inputs], check=True, capture_output=True, text=True).stdout),
    }
    row["ratio"] = row["mivo-convert"] / (row["read/write loop"] + row["scan"])
    if round >= 3:  # the first three warm up caches and the allocator
        for name, value in row.items():
            figures[name].append(value)
median = {name: statistics.median(values) for name, values in figures.items()}
for name in ("mivo-convert", "read/write loop", "cp"):
    print(f"{name:16} median {median[name]:7.1f} ms")
print(f"in-memory scan + rescale of the same bytes (cache-hot, as in the run): median {median['scan']:.1f} ms")
low, high = min(figures["ratio"]), max(figures["ratio"])
print(f"mivo-convert / (loop + scan): median {median['ratio']:.2f} (rounds {low:.2f} to {high:.2f}); "
      f"goal <= 1.2: {'met' if median['ratio'] <= 1.2 else 'NOT met'}")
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
