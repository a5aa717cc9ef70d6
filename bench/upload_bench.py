#!/usr/bin/env python3
"""A 1 MiB YMODEM transfer to lrzsz's rb over a pseudo-terminal pair, sent by comterm and
by lrzsz's own sb on the same path: the median rate of each over a few runs. sb is given
-k, the 1K blocks comterm sends (with its default of 128-byte blocks it is 8 times slower).

rb sits on the master end; the sender has the slave end (comterm opens it as its device,
sb gets it as its standard input and output). Each run is timed from the start of rb,
with the sender already waiting, to the end of rb, so both rates include rb's own start
and exit.
Usage: upload_bench.py COMTERM_BINARY [RUNS]
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

SIZE = 1 << 20


def drain(fd, until=None, timeout=10.0):
    """Reads `fd` until `until` appears in what was read or `timeout` passes."""
    seen = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
            if until is not None and until in seen:
                break
    return seen


def timed_rb(master, folder, source, console=None):
    """Runs rb on `master` until it ends; the seconds it took, after checking the file."""
    started = time.monotonic()
    receiver = subprocess.Popen(["rb"], stdin=master, stdout=master, stderr=subprocess.DEVNULL,
                                cwd=folder)
    while receiver.poll() is None:
        if console is not None:
            drain(console, timeout=0.05)
        else:
            time.sleep(0.005)
    took = time.monotonic() - started
    with open(os.path.join(folder, os.path.basename(source)), "rb") as got, \
            open(source, "rb") as sent:
        if got.read() != sent.read():
            sys.exit("the received file differs")
    return took


def run_sb(source):
    master, slave = pty.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    folder = tempfile.mkdtemp()
    sender = subprocess.Popen(["sb", "-q", "-k", source], stdin=slave, stdout=slave,
                              stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    took = timed_rb(master, folder, source)
    # sb may still wait for an answer to its end of the batch that rb, gone, never sends.
    sender.kill()
    sender.wait()
    for fd in (master, slave):
        os.close(fd)
    shutil.rmtree(folder)
    return took


def run_comterm(binary, source):
    master, slave = pty.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    device = os.ttyname(slave)
    folder = tempfile.mkdtemp()
    console, console_slave = pty.openpty()
    sender = subprocess.Popen([binary, "--device=" + device, "--send=" + source],
                              stdin=console_slave, stdout=console_slave,
                              stderr=console_slave)
    os.close(console_slave)
    drain(console, until=b"waiting for the receiver")
    took = timed_rb(master, folder, source, console)
    drain(console, until=b"retries", timeout=5)
    os.write(console, b"\x1b")
    drain(console, timeout=0.3)
    sender.wait(timeout=10)
    for fd in (master, slave, console):
        os.close(fd)
    shutil.rmtree(folder)
    return took


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    source_folder = tempfile.mkdtemp()
    source = os.path.join(source_folder, "bench.bin")
    with open(source, "wb") as out:
        out.write(os.urandom(SIZE))
    sb = statistics.median(run_sb(source) for _ in range(runs))
    comterm = statistics.median(run_comterm(binary, source) for _ in range(runs))
    shutil.rmtree(source_folder)
    print(f"{'sender':<10}{'seconds':>10}{'kB/s':>10}")
    print(f"{'sb':<10}{sb:>10.2f}{SIZE / sb / 1000:>10.1f}")
    print(f"{'comterm':<10}{comterm:>10.2f}{SIZE / comterm / 1000:>10.1f}")
    print(f"comterm / sb: {sb / comterm:.2f}x")


main()
