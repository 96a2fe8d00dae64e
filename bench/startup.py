# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of the real program beside a bare Qt main window with a menu bar: the time from
starting the process to its first painted window on a private X server, N launches of each, the
programs taking turns so that the machine's load falls on all alike. Given BEFORE, a build of the
program from before a change is measured in the same turns.

The programs run as in a desktop session, on a private D-Bus session bus of their own; with
--no-bus, with no session bus at all (and none started on demand, as D-Bus's X11 autolaunch would,
forking a helper while the program starts).

Printed: the median of each program, and the median of the ratios within each turn with their
middle half (quartiles), which a slow spell of the machine moves less than the ratio of medians.

Usage: startup.py [--no-bus] YRN BARE_WINDOW [N] [BEFORE]"""

import os
import shutil
import statistics
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from programfolder import make_program_folder  # noqa: E402
from sessionbus import start_session_bus  # noqa: E402
from xsession import XSession  # noqa: E402
from Xlib import X  # noqa: E402


def poll(session, condition):
    """Asks every millisecond: the session's own waits look every 50 ms, too coarse here."""
    return session.wait_for(condition, "a painted window", timeout=60, interval=0.001)


def launch(session, command, cwd):
    """Seconds until the program's window is mapped and has been drawn on (Expose handled)."""
    process = subprocess.Popen(command, env=session.env, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    try:
        window = poll(session, lambda: [w for w, name in session.windows() if name == "YRN"])[0]

        # The window is painted once a pixel of its client area differs from black (Xvfb's
        # background): read the middle of the menu bar.
        def painted():
            g = window.get_geometry()
            img = window.get_image(g.width // 2, 5, 1, 1, X.ZPixmap, 0xffffffff)
            return img.data != b"\x00\x00\x00\x00"
        poll(session, painted)
        return time.monotonic() - started
    finally:
        process.kill()
        process.wait()
        session.gone("YRN")


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]


def main(yrn, bare, runs, before=None, bus=True):
    folders = {"yrn": make_program_folder(yrn, b"key", "yrn-startup-")}
    if before:
        folders["before"] = make_program_folder(before, b"key", "yrn-startup-")
    commands = {"bare": [bare]}
    commands.update({name: [os.path.join(folder, "yrn")] for name, folder in folders.items()})
    runtime = tempfile.mkdtemp(prefix="yrn-startup-runtime-")
    daemon = None
    session = XSession()
    try:
        session.env["XDG_RUNTIME_DIR"] = runtime
        if bus:
            daemon, session.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(
                dict(os.environ, XDG_RUNTIME_DIR=runtime))
        else:
            session.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(runtime, "no-bus")
        results = {name: [] for name in commands}
        for name, command in commands.items():
            launch(session, command, folders.get(name, folders["yrn"]))  # warm the caches once
        for _ in range(runs):
            for name, command in commands.items():
                results[name].append(launch(session, command, folders.get(name, folders["yrn"])))
        ms = {name: statistics.median(values) * 1000 for name, values in results.items()}

        def ratio(name):
            low, mid, high = quartiles([a / b for a, b in zip(results[name], results["bare"])])
            return f"ratio {mid:.2f} (middle half {low:.2f}–{high:.2f})"
        line = (f"start-up to first paint, {runs} turns, {'a session bus' if bus else 'no bus'}: "
                f"YRN {ms['yrn']:.0f} ms, bare Qt main window {ms['bare']:.0f} ms, "
                f"{ratio('yrn')}")
        if before:
            line += f"; YRN before {ms['before']:.0f} ms, {ratio('before')}"
        print(line)
    finally:
        session.close()
        if daemon:
            os.killpg(daemon.pid, signal.SIGTERM)
            daemon.wait(10)
            daemon.stdout.close()
        shutil.rmtree(runtime, ignore_errors=True)
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    with_bus = "--no-bus" not in arguments
    arguments = [a for a in arguments if a != "--no-bus"]
    main(arguments[0], arguments[1], int(arguments[2]) if len(arguments) > 2 else 10,
         arguments[3] if len(arguments) > 3 else None, with_bus)
