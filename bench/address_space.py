# Runs one command under an address-space limit (RLIMIT_AS) and watches it from outside while it runs:
# the most threads it had at once and the largest VmPeak seen (/proc/PID/status, read every 0.2 ms), then
# its exit status and text. Arguments: LIMIT-MIB COMMAND [ARGS...]
import resource, subprocess, sys, time

limit = int(sys.argv[1]) * 2**20
def limited():
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
child = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=limited)
threads = peak = 0
while child.poll() is None:
    try:
        status = open(f"/proc/{child.pid}/status").read()
    except OSError:
        break
    for line in status.splitlines():
        if line.startswith("Threads:"):
            threads = max(threads, int(line.split()[1]))
        elif line.startswith("VmPeak:"):
            peak = max(peak, int(line.split()[1]) * 1024)
    time.sleep(0.0002)
out = child.communicate()[0].decode().strip()
print(f"under {limit / 2**20:.0f} MiB: exit {child.returncode} \"{out}\", at most {threads} threads seen "
      f"(the writer and its readers), VmPeak seen {peak / 2**20:.1f} MiB")
