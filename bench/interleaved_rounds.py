# Times mivo-convert --jobs 1, the read/write loop, cp and the in-memory scan of the batch in interleaved rounds
# (a drift of a shared machine moves every command of a round alike), and judges the goal on each
# round's ratio. Arguments: ROUNDS CONVERT LOOP COPIES-DIR SCAN-FILES INPUT...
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
        "mivo-convert": timed([convert, "--jobs", "1", *inputs]),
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
