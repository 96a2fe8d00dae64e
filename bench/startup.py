# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of the real program beside a bare Qt main window with a menu bar: the time from
starting the process to its first painted window on a private X server, median of N launches of
each, the programs taking turns so that the machine's load falls on all alike. Given BEFORE, a
build of the program from before a change is measured in the same turns.

Usage: startup.py YRN BARE_WINDOW [N] [BEFORE]"""

import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from programfolder import make_program_folder  # noqa: E402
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


def main(yrn, bare, runs, before=None):
    folders = {"yrn": make_program_folder(yrn, b"key", "yrn-startup-")}
    if before:
        folders["before"] = make_program_folder(before, b"key", "yrn-startup-")
    commands = {"bare": [bare]}
    commands.update({name: [os.path.join(folder, "yrn")] for name, folder in folders.items()})
    session = XSession()
    try:
        results = {name: [] for name in commands}
        for name, command in commands.items():
            launch(session, command, folders.get(name, folders["yrn"]))  # warm the caches once
        for _ in range(runs):
            for name, command in commands.items():
                results[name].append(launch(session, command, folders.get(name, folders["yrn"])))
        ms = {name: statistics.median(values) * 1000 for name, values in results.items()}
        line = (f"start-up to first paint, median of {runs} taking turns: YRN {ms['yrn']:.0f} ms, "
                f"bare Qt main window {ms['bare']:.0f} ms, ratio {ms['yrn'] / ms['bare']:.2f}")
        if before:
            line += (f"; YRN before {ms['before']:.0f} ms, "
                     f"ratio {ms['before'] / ms['bare']:.2f}")
        print(line)
    finally:
        session.close()
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 10,
         sys.argv[4] if len(sys.argv) > 4 else None)
