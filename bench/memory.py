# SPDX-License-Identifier: GPL-3.0-or-later
"""Resident memory of the real program: idle, after opening a document of 1 KB (what the Open
command itself leaves: its dialog, the code it ran), then after opening a 10 MB Windows-1251
document over it, in one process. What the large document adds over the small one is what
grows with the document. With --one-line, the large document is one line without line breaks.

Usage: memory.py YRN [MEGABYTES] [--one-line]"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from programfolder import make_program_folder  # noqa: E402
from xsession import XSession  # noqa: E402


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settled_rss(pid, timeout=300):
    """The resident size once the program is idle (its first paint of the document done) and
    the size has stopped moving."""
    deadline = time.monotonic() + timeout
    last, used = rss_kib(pid), cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now, busy = rss_kib(pid), cpu_seconds(pid)
        if now == last and busy - used < 0.02:
            return now
        last, used = now, busy
    return last


def main(yrn, megabytes, one_line=False):
    folder = make_program_folder(yrn, b"key", "yrn-memory-")
    program = os.path.join(folder, "yrn")
    line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n".encode("cp1251")
    documents = {}
    for name, size in (("small.txt", 1024), ("doc.txt", megabytes * 1024 * 1024)):
        documents[name] = os.path.join(folder, name)
        text = line * (size // len(line))
        if one_line and name == "doc.txt":
            text = text.replace(b"\r\n", b"  ")
        with open(documents[name], "wb") as f:
            f.write(text)
    size = os.path.getsize(documents["doc.txt"])
    session = XSession()
    process = subprocess.Popen([program], env=session.env, cwd=folder)
    try:
        window = session.wait_for_windows("YRN")[0]
        idle = settled_rss(process.pid)
        resident = {}
        for name, document in documents.items():
            session.key(["ctrl+o"], window)
            session.choose_file("Открыть", document)
            window = session.wait_for_windows("YRN - " + document, timeout=120)[0]
            resident[name] = settled_rss(process.pid)
        opened = resident["doc.txt"]
        extra = (opened - idle) * 1024
        grown = (opened - resident["small.txt"]) * 1024
        shape = "one line of " if one_line else ""
        print(f"resident memory ({shape}{size / 2**20:.1f} MiB): idle {idle / 1024:.1f} MiB, after opening a 1 KiB document "
              f"{resident['small.txt'] / 1024:.1f} MiB, then a {size / 2**20:.1f} MiB document "
              f"{opened / 1024:.1f} MiB: +{extra / 2**20:.1f} MiB over idle = "
              f"{extra / size:.2f} x the document, +{grown / 2**20:.1f} MiB over the small one = "
              f"{grown / size:.2f} x (target at most {6 if one_line else 3} x)")
    finally:
        process.kill()
        process.wait()
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    arguments = [a for a in sys.argv[1:] if a != "--one-line"]
    main(arguments[0], int(arguments[1]) if len(arguments) > 1 else 10, "--one-line" in sys.argv)
