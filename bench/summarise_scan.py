# Prints the in-memory figures from Google Benchmark's JSON (argument 1), each beside its goal.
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
