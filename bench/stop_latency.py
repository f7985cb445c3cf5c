# How long mivo-convert takes to end after SIGINT, at each phase of converting one large file:
# the time from the signal to the program's exit, with what it printed and its status.
# Arguments: [--only=PHASE,...] ROUNDS FILE PHASES-COMMAND NAME=COMMAND...
# (FILE is appended to every command)
# PHASES-COMMAND is mivo-convert-threads --phases N for the thread count of the command after
# it (one per NAME): its read, scan and rescale times (medians of 3) place the signal inside the
# scan and the rescale, counted from the moment the process has read the whole file
# (/proc/PID/io), so the rescale's moment is approximate (a run that had already finished the
# rescale shows as finished). The read's signal comes once half the file is read, the write's once
# the output (created anew in every run) holds a quarter of its bytes. "FIFO write": the output's
# name is a FIFO held open by a reader that never reads, signalled once the pipe is full.
# A write to a regular file is finished before the run stops (an output is never left cut),
# so the write's figure is what is left of that write. Figures only.
import os, shlex, statistics, subprocess, sys, time

arguments = sys.argv[1:]
chosen = ("read", "scan", "rescale", "write", "FIFO write")
if arguments[0].startswith("--only="):
    chosen = tuple(arguments.pop(0).split("=", 1)[1].split(","))
rounds, path = int(arguments[0]), arguments[1]
pairs = arguments[2:]
size = os.path.getsize(path)
output = os.path.join(os.path.dirname(path), "Mivo_" + os.path.basename(path))


def phases(command):
    rows = []
    for _ in range(3):
        done = subprocess.run([*shlex.split(command), path], capture_output=True, text=True, check=True)
        words = done.stderr.split()
        rows.append({words[k]: float(words[k + 1]) for k in range(0, len(words) - 2, 2)})
    return {name: statistics.median(row[name] for row in rows) for name in rows[0]}


def io_counts(pid):
    try:
        with open(f"/proc/{pid}/io") as io:
            fields = dict(line.split(": ") for line in io.read().splitlines())
        return int(fields["rchar"]), int(fields["wchar"])
    except (OSError, KeyError, ValueError):
        return None


def wait_until(pid, done, deadline):
    while time.perf_counter() < deadline:
        counts = io_counts(pid)
        if counts is None or done(*counts):
            return counts is not None
    return False


def stop_at(command, phase, times):
    reader = None
    if phase == "FIFO write":
        # The output name is a FIFO held open by a reader that never reads.
        os.mkfifo(output)
        reader = os.open(output, os.O_RDONLY | os.O_NONBLOCK)
    child = subprocess.Popen([*shlex.split(command), path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.perf_counter() + 120
    pid = child.pid
    reached = True
    if phase == "read":
        reached = wait_until(pid, lambda r, w: r >= size // 2, deadline)
    elif phase in ("scan", "rescale"):
        reached = wait_until(pid, lambda r, w: r >= size, deadline)
        pause = times["scan"] / 2 if phase == "scan" else times["scan"] + times["rescale"] / 2
        time.sleep(pause / 1000)
    elif phase == "write":
        # The output is written in one request, which /proc/PID/io counts only once it returns;
        # the output's own size grows as the write goes.
        reached = wait_until(pid, lambda r, w: os.path.exists(output) and os.path.getsize(output) >= size // 4,
                             deadline)
    elif phase == "FIFO write":
        reached = wait_until(pid, lambda r, w: w >= 65536, deadline)
    sent = time.perf_counter()
    child.send_signal(2)
    out, _ = child.communicate(timeout=300)
    latency = (time.perf_counter() - sent) * 1000
    if reader is not None:
        os.close(reader)
        os.remove(output)
    return latency, child.returncode, out.decode(), reached


for k in range(0, len(pairs), 2):
    times = phases(pairs[k])
    name, command = pairs[k + 1].split("=", 1)
    print(f"{os.path.basename(path)} ({size / 2**20:,.0f} MiB), {name}: phases without a stop "
          + ", ".join(f"{p} {times[p]:.0f} ms" for p in ("read", "scan", "rescale", "write")))
    print("| phase | median | range | stopped (中止しました, 130) | finished (終了しました) |")
    print("|---|---|---|---|---|")
    for phase in chosen:
        latencies, stopped, finished, missed = [], 0, 0, 0
        for _ in range(rounds):
            if os.path.exists(output):
                os.remove(output)
            latency, status, out, reached = stop_at(command, phase, times)
            latencies.append(latency)
            missed += not reached
            stopped += status == 130 and out.strip() == "中止しました"
            finished += out.strip() == "終了しました"
        note = f" ({missed} signalled late: the phase was over)" if missed else ""
        print(f"| {phase} | {statistics.median(latencies):.0f} ms | {min(latencies):.0f}-{max(latencies):.0f} | "
              f"{stopped}/{rounds} | {finished}/{rounds}{note} |")
    print()
