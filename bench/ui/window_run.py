#!/usr/bin/env python3
"""One run of the windowed launcher for bench/ui.sh, timed from the outside and by the launcher's
own timing file (LAUNCHER_UI_TIMING, set by the caller to TIMING).

  window_run.py frame TIMING LOG -- CMD...
      starts CMD; prints the milliseconds from just before its start to the first frame the
      main window painted ("frame Launcher" in TIMING) and the CPU milliseconds the process had
      used when that was seen, then ends it (SIGTERM) and waits.
  window_run.py stall TIMING LOG TRACE -- CMD...
      starts CMD (a launcher that updates by itself); waits for its flow trace to enter the
      download state and to leave it, ends it, and prints the longest gap of the event loop
      seen between those two moments, the longest event delivery inside such a gap and what
      it was, and the download's seconds: "GAP_MS EVENT_MS WHAT SECONDS".
  window_run.py evict FILE...
      drops the files' pages from the page cache (pages other processes map stay).
"""
import os
import signal
import subprocess
import sys
import time

DOWNLOAD_START = "-> DownloadFilesState[game]"
DOWNLOAD_END = "DownloadFilesState[game] -> "
PARKED = "check remote game map -> idle"


def now_us():
    return time.time_ns() // 1000


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def cpu_ms(pid):
    """CPU time the process has used (all its threads), in milliseconds."""
    fields = read(f"/proc/{pid}/stat").rsplit(")", 1)[-1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def start(command, log):
    out = open(log, "w")
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_for(process, what, test, timeout_s, log, trace=None):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        found = test()
        if found is not None:
            return found
        if process.poll() is not None:
            break
        time.sleep(0.005)
    stop(process)
    sys.stderr.write(read(log)[-2000:])
    if trace:
        sys.stderr.write(read(trace)[-2000:])
    sys.exit(f"window_run: never saw {what}")


def frame(timing, log, command):
    if os.path.exists(timing):
        os.remove(timing)
    started = now_us()
    process = start(command, log)

    def painted():
        for line in read(timing).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "frame" and parts[1] == "Launcher":
                return int(parts[2])
        return None

    at = wait_for(process, "the main window's first frame", painted, 60, log)
    cpu = cpu_ms(process.pid)
    stop(process)
    print(f"{(at - started) / 1000:.1f} {cpu:.0f}")


def stall(timing, log, trace, command):
    if os.path.exists(timing):
        os.remove(timing)
    open(trace, "w").close()
    process = start(command, log)

    def seen(text):
        return lambda: now_us() if text in read(trace) else None

    begin = wait_for(process, "the download's start", seen(DOWNLOAD_START), 120, log, trace)
    end = wait_for(process, "the download's end", seen(DOWNLOAD_END), 900, log, trace)

    def parked():
        text = read(trace)
        after = text.find(DOWNLOAD_END)
        return now_us() if text.find(PARKED, after) >= 0 else None

    rest = wait_for(process, "the flow parked after the update", parked, 300, log, trace) + 1_000_000
    rest_end = rest + (end - begin)
    time.sleep((rest_end - now_us()) / 1e6 + 1.2)
    stop(process)
    lines = [line.split() for line in read(timing).splitlines()]
    # gap|second UNIX_US GAP_US CPU_US WAIT_US EVENT_US EVENT_CPU_US WHAT (ui_timing.h)
    lines = [p for p in lines if len(p) == 8 and p[0] in ("gap", "second")]

    def inside(parts, first, last):
        # A gap counts when it lies inside the stretch; a second's summary when the whole
        # second does (its own longest gap may lie anywhere in it).
        at, length = int(parts[1]), int(parts[2])
        span = length if parts[0] == "gap" else 1_000_000
        return at - span >= first and at <= last

    gap, gap_cpu, gap_wait, busy, event, event_cpu, what, rest_gap = 0, 0, 0, 0, 0, 0, "-", 0
    for parts in lines:
        wall, cpu, wait, ev, ev_cpu = (int(x) for x in parts[2:7])
        if inside(parts, rest, rest_end):
            rest_gap = max(rest_gap, wall)
        if not inside(parts, begin, end):
            continue
        if wall > gap:
            # A second's summary knows its longest gap's wait but not its CPU time.
            gap, gap_cpu, gap_wait = wall, (cpu if parts[0] == "gap" else -1000), wait
        busy = max(busy, cpu)
        if ev_cpu > event_cpu:
            event, event_cpu, what = ev, ev_cpu, parts[7]
    figures = (gap, gap_cpu, gap_wait, busy, event, event_cpu)
    print(" ".join(f"{v / 1000:.1f}" for v in figures) +
          f" {what} {(end - begin) / 1e6:.1f} {rest_gap / 1000:.1f}")


def evict(files):
    for name in files:
        try:
            fd = os.open(name, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def main(argv):
    mode = argv[1]
    if mode == "evict":
        evict(argv[2:])
        return
    split = argv.index("--")
    args, command = argv[2:split], argv[split + 1:]
    if mode == "frame":
        frame(args[0], args[1], command)
    elif mode == "stall":
        stall(args[0], args[1], args[2], command)
    else:
        sys.exit(f"window_run: unknown mode {mode}")


if __name__ == "__main__":
    main(sys.argv)
