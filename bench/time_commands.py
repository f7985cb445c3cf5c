# Times commands over the same input files in one hyperfine run and prints each median, with its
# ratio to the reference commands named by --against. Each command is NAME=PROGRAM [ARGS...]; the
# files are appended to every command, quoted, so that no name is split.
#
#   python3 time_commands.py --runs N --json OUT [--against NAME...] NAME=COMMAND... -- FILE...
import argparse, json, shlex, subprocess, sys

split = sys.argv.index("--")
parser = argparse.ArgumentParser()
parser.add_argument("--runs", type=int, default=20)
parser.add_argument("--json", required=True)
parser.add_argument("--against", action="append", default=[])
parser.add_argument("commands", nargs="+")
args = parser.parse_args(sys.argv[1:split])
files = sys.argv[split + 1:]

quoted = " ".join(shlex.quote(f) for f in files)
hyperfine = ["hyperfine", "-N", "--warmup", "3", "--runs", str(args.runs), "--export-json", args.json]
for entry in args.commands:
    name, command = entry.split("=", 1)
    hyperfine += ["--command-name", name, f"{command} {quoted}"]
subprocess.run(hyperfine, check=True, stdout=subprocess.DEVNULL)

results = {r["command"]: r for r in json.load(open(args.json))["results"]}
for name, r in results.items():
    ratios = "".join(f"  {r['median'] / results[ref]['median']:5.2f} x {ref}" for ref in args.against if ref in results)
    print(f"{name:22} median {r['median'] * 1000:7.1f} ms (user {r['user'] * 1000:6.1f}, sys {r['system'] * 1000:6.1f}){ratios}")
