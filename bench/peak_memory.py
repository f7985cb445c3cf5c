# Peak resident memory of each command converting one file, against the goal: at most 1.3 times the
# file (one file is in memory however many workers there are; its offset lists keep one byte per
# entry, and an escape of 8 bytes where an entry's low byte does not say its offset). Arguments:
# PATH SUMMARY-JSON NAME=WORKERS=PROGRAM [ARGS...]...
import json, os, resource, shlex, subprocess, sys

path, summary = sys.argv[1], json.loads(sys.argv[2])
size, entries = os.path.getsize(path), summary["entries"]
print(f"file {size / 2**20:.1f} MiB, {entries:,} list entries ({entries / 2**20:.1f} MiB at a byte each)")
for entry in sys.argv[3:]:
    name, workers, command = entry.split("=", 2)
    # Each command in a child of its own, so that one's peak is not another's.
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], capture_output=True); "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)")
    peak = int(subprocess.run([sys.executable, "-c", probe, *shlex.split(command), path],
                              capture_output=True, text=True, check=True).stdout)
    goal = 1.3 * size
    print(f"{name:14} peak RSS {peak / 2**20:7.1f} MiB, {peak / size:.2f} x the file; goal <= {goal / 2**20:.1f} MiB "
          f"({'met' if peak <= goal else 'NOT met'})")
