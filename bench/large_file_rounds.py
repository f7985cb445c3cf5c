# Times commands on one file in interleaved rounds: every round runs each command once, starting
# with a different one each round, so that a drift of a shared machine moves all of them alike.
# Prints per command the median wall time, its range, the median of each round's ratio to the
# first command, and the peak resident memory (largest over the rounds, from wait4).
# Arguments: [--fresh] ROUNDS FILE NAME=COMMAND...   (FILE is appended to every command)
# Every command writes the same output beside FILE, so each finds the previous one's output there
# and replaces it; with --fresh that output is removed before each run, outside the timing, so
# every run creates its output anew.
import os, shlex, statistics, subprocess, sys, time

fresh = sys.argv[1] == "--fresh"
arguments = sys.argv[2:] if fresh else sys.argv[1:]
rounds, path = int(arguments[0]), arguments[1]
commands = [entry.split("=", 1) for entry in arguments[2:]]
names = [name for name, _ in commands]
output = os.path.join(os.path.dirname(path), "Mivo_" + os.path.basename(path))


def run(command):
    if fresh and os.path.exists(output):
        os.remove(output)
    start = time.perf_counter()
    child = subprocess.Popen([*shlex.split(command), path], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    elapsed = (time.perf_counter() - start) * 1000
    if child.returncode != 0:
        sys.exit(f"{command} {path}: exit status {child.returncode}")
    return elapsed, usage.ru_maxrss * 1024


times = {name: [] for name in names}
ratios = {name: [] for name in names}
peaks = {name: 0 for name in names}
for round in range(rounds + 2):
    row = {}
    for k in range(len(commands)):
        name, command = commands[(round + k) % len(commands)]
        row[name], peak = run(command)
        peaks[name] = max(peaks[name], peak)
    if round >= 2:  # the first two warm up the page cache and the allocator
        for name in names:
            times[name].append(row[name])
            ratios[name].append(row[name] / row[names[0]])

size = os.path.getsize(path)
print(f"{os.path.basename(path)}: {size:,} bytes ({size / 2**20:.1f} MiB); {rounds} interleaved rounds after 2 warm-up rounds; "
      f"{'output created anew in every run' if fresh else 'an old output replaced in every run'}; "
      f"load average at the end {os.getloadavg()[0]:.1f}")
print(f"| | median | range | × {names[0]} (median of the rounds' ratios) | peak RSS | RSS / file |")
print("|---|---|---|---|---|---|")
for name in names:
    print(f"| {name} | {statistics.median(times[name]):.1f} ms | {min(times[name]):.1f}-{max(times[name]):.1f} | "
          f"{statistics.median(ratios[name]):.2f} | {peaks[name] / 2**20:.1f} MiB | {peaks[name] / size:.2f} |")
