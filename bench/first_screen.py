#!/usr/bin/env python3
"""Runs a full-screen program in a pseudo-terminal and times it to its first screen.

    first_screen.py [--rows R] [--cols C] [--timeout S] [--until TEXT] [--idle S] [--keys K ...]
                    -- CMD ...

Starts CMD on a new pseudo-terminal of R x C, reads everything it writes and stops the clock
when TEXT has appeared in it (control sequences taken out; TEXT must be drawn in one piece),
or when CMD ends if no TEXT is given. Then types the keys (names: esc, enter, f2, or literal
text), each once the program has gone quiet for a moment, until the program ends; kills it
if it does not end in time. Prints one line: seconds to the first screen, the peak resident
memory of the program in KiB, its exit status and, with --idle, the CPU seconds the program
(all its threads) used in the S seconds after its first screen, before any key. The peak is GNU time's report where
/usr/bin/time is installed (wait4 would also count the memory of this script's own process
that became the program).
"""
import argparse
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import termios
import time

# Control sequences: CSI ... final, OSC ... BEL/ST, charset selections, single-byte escapes.
CONTROL = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|"
                     rb"\x1b[()*+].|\x1b[^\[\]()*+]|[\x00-\x08\x0e-\x1f]")

KEYS = {"esc": b"\x1b", "enter": b"\r", "f2": b"\x1bOQ"}


def cpu_seconds(pid):
    """User and system time of `pid` and of its children that run (GNU time runs the
    program as its child), from /proc."""
    total = 0.0
    tick = os.sysconf("SC_CLK_TCK")
    pids = [pid]
    while pids:
        p = pids.pop()
        try:
            fields = open("/proc/%d/stat" % p).read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / tick
            for t in os.listdir("/proc/%d/task" % p):
                pids.extend(int(c) for c in open("/proc/%d/task/%s/children" % (p, t)).read().split())
        except OSError:
            pass
    return total


def idle_cpu(pid, seconds):
    """CPU seconds the program uses while it waits `seconds` at its screen, the screen's
    output read meanwhile."""
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return cpu_seconds(pid) - before


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=25)
    ap.add_argument("--cols", type=int, default=80)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--until", default="")
    ap.add_argument("--idle", type=float, default=0)
    ap.add_argument("--keys", nargs="*", default=[])
    ap.add_argument("cmd", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    cmd = a.cmd[1:] if a.cmd and a.cmd[0] == "--" else a.cmd
    want = a.until.encode()

    report = None
    idle = None
    if os.access("/usr/bin/time", os.X_OK):
        report = tempfile.NamedTemporaryFile(prefix="first-screen-", suffix=".rss")
        cmd = ["/usr/bin/time", "-q", "-f", "%M", "-o", report.name] + cmd
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(cmd[0], cmd)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", a.rows, a.cols, 0, 0))
    os.kill(pid, signal.SIGWINCH)

    # Texts drawn by cursor moves arrive in pieces: look in the output with the control
    # sequences taken out; the tail of what was looked at already is kept for a text cut in two.
    seen = b""
    first = None
    keys = [KEYS.get(k, k.encode()) for k in a.keys]
    deadline = start + a.timeout
    status = None
    last_output = time.perf_counter()
    while True:
        now = time.perf_counter()
        if now > deadline:
            os.kill(pid, signal.SIGKILL)
            break
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            last_output = time.perf_counter()
            if first is None and want:
                seen = (seen + CONTROL.sub(b"", chunk))[-max(4096, 4 * len(want)):]
                if want in seen:
                    first = last_output - start
                    if a.idle:
                        idle = idle_cpu(pid, a.idle)
        elif first is not None and keys and time.perf_counter() - last_output > 0.2:
            os.write(fd, keys.pop(0))
            last_output = time.perf_counter()
        done, st, ru = os.wait4(pid, os.WNOHANG)
        if done:
            status = st
            if first is None and not want:
                first = time.perf_counter() - start
            break
    if status is None:
        _, status, ru = os.wait4(pid, 0)
        if first is None and not want:
            first = time.perf_counter() - start
    os.close(fd)
    if first is None:
        print("first screen never seen (%r)" % a.until, file=sys.stderr)
        sys.exit(1)
    peak = ru.ru_maxrss
    if report is not None:
        text = open(report.name).read().split()
        if text and text[-1].isdigit():
            peak = int(text[-1])
    line = "%.4f %d %d" % (first, peak, os.waitstatus_to_exitcode(status))
    if idle is not None:
        line += " %.3f" % idle
    print(line)


if __name__ == "__main__":
    main()
