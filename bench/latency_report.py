# SPDX-License-Identifier: GPL-3.0-or-later
"""The figures of one latency run and their markdown table, with the notes that explain them:
where the middle keys went, what the accessibility client received, what stopped."""

import statistics
import subprocess

MEASURES = ("keystroke at the end", "keystroke in the middle", "Ctrl+End", "Select all (Ctrl+A)",
            "Copy: clipboard taken", "Copy: text received by another client",
            "Save: file written, program answering", "Undo of a paste of the whole text",
            "Paste of the whole text from another program, to the repaint after the last bytes",
            "Open: the file chosen to the program answering after its first paint")
# In one line without line breaks.
LONG_MEASURES = ("one line: keystroke at the end", "one line: keystroke at the end, program answering",
                 "one line: 30 keys 100 ms apart, lag after the last",
                 "one line: caret Left / Right", "one line: Ctrl+End",
                 "one line: CPU while idle (share of a core)",
                 "one line: Select all (Ctrl+A)",
                 "one line: keystroke in the middle (caret put there by the reader)",
                 "one line: Open: the file chosen to the program answering after its first paint")
# The column of figures that no editor gives: the same transfer between two bare X clients of
# this bench (python-xlib; slower than a toolkit's own transfer at large sizes).
FLOOR = "bare X clients"
MODES = (("off", "off"), ("on", "client listening"))


class Run:
    def __init__(self, editors, sizes):
        self.editors = editors   # names, YRN first
        self.sizes = sizes       # names, smallest first
        self.samples = {}        # (measure, size, mode) -> {editor: [seconds]}
        self.middle = {}         # (editor, size, mode) -> share of the text before the keys
        self.events = {}         # (editor, size) -> {event type: count}
        self.notes = []

    def add(self, measure, size, mode, editor, values):
        self.samples.setdefault((measure, size, mode), {})[editor] = values


def _ms(value):
    return f"{value:.1f}" if value < 10 else f"{value:.0f}"


def cell(values, share=False):
    if not values:
        return "—"
    if share:
        return f"{statistics.median(values):.1%} ({max(values):.1%})"
    ms = [v * 1000 for v in values]
    return f"{_ms(statistics.median(ms))} ({_ms(max(ms))})"


def table(run, measures=MEASURES):
    names = run.editors
    if any(FLOOR in found for found in run.samples.values()):
        names = names + [FLOOR]
    lines = ["| measure | size | accessibility | " + " | ".join(names) + " |",
             "| --- | --- | --- | " + " | ".join("---" for _ in names) + " |"]
    for measure in measures:
        for mode, mode_name in MODES:
            for size in run.sizes:
                found = run.samples.get((measure, size, mode))
                if not found:
                    continue
                count = max(len(v) for v in found.values())
                lines.append(f"| {measure} (n={count}) | {size} | {mode_name} | "
                             + " | ".join(cell(found.get(n), "CPU" in measure) for n in names)
                             + " |")
    return "\n".join(lines)


def _version(name):
    found = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name],
                           capture_output=True, text=True)
    return f" {found.stdout}" if found.returncode == 0 and found.stdout else ""


def notes(run):
    lines = []
    peers = [n for n in run.editors if not n.startswith("YRN")]
    if peers:
        lines.append("Peers: " + ", ".join(n + _version(n) for n in peers)
                     + ", their windows resized to YRN's; each opens the same text as UTF-8.")
    for name in run.editors:
        places = [f"{size} {run.middle[(name, size, mode)]:.0%}"
                  for size in run.sizes for mode, _ in MODES if (name, size, mode) in run.middle]
        if places:
            lines.append(f"{name}: the middle keys went in at " + ", ".join(places)
                         + " of the text (off, then on, for each size).")
    for name in run.editors:
        counts = [f"{size} {sum(run.events[(name, size)].values())}"
                  + " (" + ", ".join(f"{k} {v}" for k, v in sorted(run.events[(name, size)].items()))
                  + ")"
                  for size in run.sizes if (name, size) in run.events]
        if counts:
            lines.append(f"{name}: events received by the accessibility client in each run: "
                         + ", ".join(counts) + ".")
    return lines + run.notes
