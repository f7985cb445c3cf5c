# How promptly a stop ends mivo-convert.exe under Wine while it asks after every listed input, which
# it does once before the first output's write: the time from SIGINT (which Wine gives the program
# as Ctrl+C) to the program's text on standard output and to its exit, and how many outputs were
# written. Arguments: ROUNDS EXE FOLDER WINDOWS-FOLDER JOBS DELAY... (JOBS 0: the default; each
# DELAY in seconds after the start, for the signal). Figures only.
import glob, os, signal, statistics, subprocess, sys, threading, time

rounds, exe, folder, windows_folder, jobs = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
delays = [float(d) for d in sys.argv[6:]]


def outputs():
    return glob.glob(os.path.join(folder, "Mivo_*"))


def stop_after(delay):
    for output in outputs():
        os.remove(output)
    command = ["wine", exe] + (["--jobs", jobs] if jobs != "0" else []) + [windows_folder]
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    said = {}

    def read():
        first = child.stdout.read(1)
        said["at"] = time.perf_counter()
        said["text"] = (first + child.stdout.read()).decode(errors="replace").strip()

    reader = threading.Thread(target=read)
    reader.start()
    time.sleep(delay)
    sent = time.perf_counter()
    child.send_signal(signal.SIGINT)
    child.wait()
    ended = time.perf_counter()
    reader.join()
    return (said["at"] - sent) * 1000, (ended - sent) * 1000, len(outputs()), said["text"], child.returncode


for delay in delays:
    runs = [stop_after(delay) for _ in range(rounds)]
    texts = sorted({f"{text!r} status {status}" for _, _, _, text, status in runs})
    print(f"jobs {jobs or 'default'}, signal at {delay:g} s: text after {statistics.median(r[0] for r in runs):.0f} ms "
          f"({min(r[0] for r in runs):.0f}-{max(r[0] for r in runs):.0f}), exit after "
          f"{statistics.median(r[1] for r in runs):.0f} ms, outputs written {sorted(r[2] for r in runs)}, {', '.join(texts)}")
