# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of the real program beside a bare Qt main window with a menu bar: the time from
starting the process to its first painted window on a private X server, median of N launches.

Usage: startup.py YRN BARE_WINDOW [N]"""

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


def launch(session, command, cwd):
    """Seconds until the program's window is mapped and has been drawn on (Expose handled)."""
    root = session.x.screen().root
    started = time.monotonic()
    process = subprocess.Popen(command, env=session.env, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = session.wait_for_windows("YRN", timeout=60)[0]
        # The window is painted once a pixel of its client area differs from black (Xvfb's
        # background): read the middle of the menu bar and of the window.
        def painted():
            g = window.get_geometry()
            img = window.get_image(g.width // 2, 5, 1, 1, X.ZPixmap, 0xffffffff)
            return img.data != b"\x00\x00\x00\x00"
        session.wait_for(painted, "the first paint", 60)
        return time.monotonic() - started
    finally:
        process.kill()
        process.wait()
        session.gone("YRN")


def main(yrn, bare, runs):
    folder = make_program_folder(yrn, b"key", "yrn-startup-")
    session = XSession()
    try:
        results = {}
        for name, command in (("bare", [bare]), ("yrn", [os.path.join(folder, "yrn")])):
            launch(session, command, folder)  # warm the caches once
            results[name] = [launch(session, command, folder) for _ in range(runs)]
        bare_ms = statistics.median(results["bare"]) * 1000
        yrn_ms = statistics.median(results["yrn"]) * 1000
        print(f"start-up to first paint, median of {runs}: YRN {yrn_ms:.0f} ms, "
              f"bare Qt main window {bare_ms:.0f} ms, ratio {yrn_ms / bare_ms:.2f}")
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 10)
