# Times whole commands over the same input files in interleaved rounds: every round runs each command
# once, back to back, in turn, so a drift of a shared machine moves every command of a round alike. Prints
# each command's median and, per reference, the median of the per-round ratios with their range.
#
#   python3 batch_rounds.py --rounds N [--warmup W] [--per-file] [--fresh] [--against NAME...] NAME=COMMAND... -- FILE...
# A command's outputs stay in place from round to round (every command overwrites them alike); with
# --fresh they are removed before every command, outside the timing, so that each creates them anew.
# With --per-file the figures are per input file, in microseconds. With --settle every command is
# preceded, outside the timing, by sync(1): on a disk folder the dirty pages earlier commands left
# would otherwise throttle whichever command writes next.
import argparse, os, shlex, statistics, subprocess, sys, time

split = sys.argv.index("--")
parser = argparse.ArgumentParser()
parser.add_argument("--rounds", type=int, default=10)
parser.add_argument("--warmup", type=int, default=2)
parser.add_argument("--against", action="append", default=[])
parser.add_argument("--per-file", action="store_true")
parser.add_argument("--fresh", action="store_true")
parser.add_argument("--settle", action="store_true")
parser.add_argument("commands", nargs="+")
args = parser.parse_args(sys.argv[1:split])
files = sys.argv[split + 1:]

commands = {}
for entry in args.commands:
    name, command = entry.split("=", 1)
    commands[name] = shlex.split(command) + files

outputs = [os.path.join(os.path.dirname(f), "Mivo_" + os.path.basename(f)) for f in files]

def timed(argv):
    if args.settle:
        subprocess.run(["sync"])
    if args.fresh:
        for output in outputs:
            if os.path.exists(output):
                os.remove(output)
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000

times = {name: [] for name in commands}
for round in range(args.warmup + args.rounds):
    row = {name: timed(argv) for name, argv in commands.items()}
    if round >= args.warmup:
        for name, value in row.items():
            times[name].append(value)

scale, unit = (1000 / len(files), "us per file") if args.per_file else (1, "ms")
for name, values in times.items():
    low, mid, high = min(values) * scale, statistics.median(values) * scale, max(values) * scale
    line = f"{name:24} median {mid:8.1f} {unit} (min {low:7.1f}, max {high:7.1f})"
    for ref in args.against:
        if ref in times and ref != name:
            ratios = [a / b for a, b in zip(values, times[ref])]
            line += f"  {statistics.median(ratios):5.2f} x {ref} ({min(ratios):.2f}-{max(ratios):.2f})"
    print(line)
