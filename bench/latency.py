# SPDX-License-Identifier: GPL-3.0-or-later
"""What a user feels, through the real programs on a private X server, YRN beside the peer
editors installed here, all in the same run: a typed letter at the end and in the middle of 1 KB
to 50 MB documents, from the key press to the repaint, with accessibility off and with an
accessibility client listening; Ctrl+End, Select all, Copy (beside two bare X clients handing
over the same bytes) and Save at the smallest and the largest size; the undo of a paste of the whole
text at 10 MB; a paste of the whole text from another program at 1 MB, beside the same bytes
received by another bare client. Prints one markdown table, figures
in ms: median (max).
With --one-line, documents of one line without line breaks instead: keys at its end, a burst
of 30 keys 100 ms apart, caret moves, Ctrl+End, Select all, keys in the middle of the line (the
caret put there by the listening client, so only with it) and the CPU the idle window uses.

Usage: latency.py YRN [--sizes 1K,1M,10M,50M] [--keys N] [--editors YRN,featherpad,l3afpad]
                      [--one-line] [--before OTHER-YRN]"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

import documents  # noqa: E402
import editors  # noqa: E402
from a11y import Accessibility  # noqa: E402
from gestures import Gestures, located  # noqa: E402
from latency_report import FLOOR, LONG_MEASURES, MEASURES, MODES, Run, notes, table  # noqa: E402
from xwatch import Timeout, Watcher  # noqa: E402

SIZES = {"1K": ("1 KB", 1024), "1M": ("1 MB", 2**20), "10M": ("10 MB", 10 * 2**20),
         "50M": ("50 MB", 50 * 2**20)}
COMMANDS_AT = ("1K", "50M")  # the commands at the smallest and largest size only
UNDO_AT = ("10M",)  # the undo of a paste of the whole text
# A paste of the whole text from another program: a toolkit reads a large clipboard in pieces,
# each waited for, which takes seconds a megabyte; so at this size only.
PASTE_AT = ("1M",)
UNDO_RUNS = 5
COMMAND_RUNS = 5  # Ctrl+End, Select all
SLOW_RUNS = 3     # Copy, Save
BURST = (30, 0.1)  # keys, seconds apart
BURST_UP_TO = 2**20  # the peers take seconds a key beyond: the burst only up to this size
IDLE_SECONDS = 5


def measure_commands(run, g, size, mode, editor, text, document, saves):
    def add(i, values):
        run.add(MEASURES[i], size, mode, editor.name, values)
    add(2, g.ctrl_end(COMMAND_RUNS))
    add(3, g.select_all(COMMAND_RUNS))
    # Copy with everything selected: the whole text, whatever line ends the editor gives.
    copies = g.copy(SLOW_RUNS, int(0.9 * len(text.replace("\r\n", "\n").encode("utf-8"))))
    add(4, [c[0] for c in copies])
    add(5, [c[1] for c in copies])
    if isinstance(editor, editors.Yrn) and editor.name == "YRN":
        # Once a size and mode: the same bytes handed over by a bare X client.
        run.add(MEASURES[5], size, mode, FLOOR, g.bare_transfer(SLOW_RUNS, text.encode("utf-8")))
    add(6, saves + g.type_and_save(SLOW_RUNS - len(saves), document))


def measure_one_line(run, g, size, mode, editor, keys, size_bytes, access):
    """The gestures in a document of one line; the caret starts where the program put it. A
    gesture the program does not answer within 20 s is noted, and the next one is tried (the
    peers that cannot edit such a line never repaint)."""
    g.patience = 20
    def add(i, measure):
        try:
            run.add(LONG_MEASURES[i], size, mode, editor.name, measure())
        except Timeout as error:
            run.notes.append(f"{editor.name}, {size}, {mode}: {LONG_MEASURES[i]}: {error!r}")
    # Idle before and after the edits, both kept (the table gives their median and the larger).
    idle = []
    def idle_cpu():
        idle.append(g.idle_cpu(editor.process, IDLE_SECONDS))
        return list(idle)
    add(5, idle_cpu)
    add(4, lambda: g.ctrl_end(3))
    add(0, lambda: g.type_keys(keys))
    add(1, lambda: g.answered(keys))
    add(3, lambda: g.caret_moves(2 * keys))
    if size_bytes <= BURST_UP_TO or editor.name == "YRN":
        add(2, lambda: [g.burst(*BURST)])
    if access:
        # In the middle of the line, where a reader's offsets are counted from farthest.
        def middle():
            access.put_caret(editor.process.pid, 0.5)
            g.ready()
            return g.type_keys(keys)
        add(7, middle)
    add(6, lambda: g.select_all(3))
    add(5, idle_cpu)


def measure_one(run, editor, session, env, folder, size, source, text, mode, keys, commands,
                window_size, one_line=0, access=None):
    """Opens the document in `editor` and measures it; returns the window's size."""
    document = os.path.join(folder, f"{editor.name}-{size.replace(' ', '')}-{mode}.txt")
    shutil.copy(source, document)
    watch = None
    began = time.monotonic()
    try:
        window = editor.launch(session, env, folder, document)
        if window_size:  # the same size as YRN's window, so each repaints the same area
            window.configure(width=window_size[0], height=window_size[1])
            session.x.sync()
        watch = Watcher(session.name)
        watch.attach(window)
        if isinstance(editor, editors.Yrn):
            # Open, through its first paint of the document: the program answers after both.
            watch.ping(300)
            opened = watch.ping(300) - editor.chosen
            run.add(LONG_MEASURES[8] if one_line else MEASURES[9], size, mode, editor.name,
                    [opened])
        watch.ping(300)
        watch.calm()
        g = Gestures(session, watch, window, editor)
        g.focus()
        if one_line:
            measure_one_line(run, g, size, mode, editor, keys, one_line, access)
            return g.width, g.height
        g.to_end()
        run.add(MEASURES[0], size, mode, editor.name, g.type_keys(keys))
        g.to_middle(text.count("\n"))
        run.add(MEASURES[1], size, mode, editor.name, g.type_keys(keys))
        # Saving tells where the middle keys went: the first place the file differs.
        saves = [g.save(document)]
        with open(document, "rb") as f:
            saved = f.read().decode(editor.encoding)
        run.middle[(editor.name, size, mode)] = located(text, saved)
        if isinstance(editor, editors.Yrn) and len(saved) != len(text) + 2 * keys:
            run.notes.append(f"YRN, {size}, {mode}: saved {len(saved)} characters, "
                             f"expected {len(text) + 2 * keys}")
        if commands:
            measure_commands(run, g, size, mode, editor, text, document, saves)
        if size in (SIZES[k][0] for k in UNDO_AT):
            least = int(0.9 * len(text.replace("\r\n", "\n").encode("utf-8")))
            run.add(MEASURES[7], size, mode, editor.name, g.undo_paste(UNDO_RUNS, least))
        if size in (SIZES[k][0] for k in PASTE_AT):
            pasted, floors = g.paste_from_other(SLOW_RUNS, text.encode("utf-8"))
            run.add(MEASURES[8], size, mode, editor.name, pasted)
            if editor.name == "YRN":
                run.add(MEASURES[8], size, mode, FLOOR, floors)
        return g.width, g.height
    except Exception as error:  # one program that fails is noted; the others go on
        run.notes.append(f"{editor.name}, {size}, {mode}: stopped: {error!r}")
        return None
    finally:
        print(f"{editor.name}, {size}, accessibility {mode}: {time.monotonic() - began:.0f} s",
              file=sys.stderr, flush=True)
        editor.stop(session)
        if watch:
            watch.close()
        os.remove(document)


def measure_mode(run, programs, mode, folder, made, keys, one_line=False):
    """Every size and editor on one X server, accessibility `mode` "off" or "on"."""
    session = XSession()
    env = dict(session.env, XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="runtime-", dir=folder),
               XDG_CONFIG_HOME=os.path.join(folder, "config"))
    access = None
    if mode == "on":
        access = Accessibility(env)
        env = access.env
    else:
        # No session bus, and none started on demand (D-Bus's X11 autolaunch would start one,
        # and on it the accessibility bus); GTK does not look for one either.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(folder, "no-bus")
        env["NO_AT_BRIDGE"] = "1"
    try:
        for key, (cp1251, utf8, text) in made.items():
            size = SIZES[key][0]
            window_size = None
            for editor in programs:
                yrn = isinstance(editor, editors.Yrn)
                shown = measure_one(run, editor, session, env, folder, size,
                                    cp1251 if editor.encoding == "cp1251" else utf8, text, mode,
                                    keys, key in COMMANDS_AT and not one_line,
                                    None if yrn else window_size,
                                    SIZES[key][1] if one_line else 0, access)
                if yrn and window_size is None:
                    window_size = shown
                if access:
                    run.events[(editor.name, size)] = access.taken()
    finally:
        if access:
            access.close()
        session.close()


def main():
    # Ended from outside (a time limit): still close the programs, the X servers and the buses.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--sizes", default="1K,1M,10M,50M")
    parser.add_argument("--keys", type=int, default=10)
    parser.add_argument("--editors", help="the editors to measure, by name (all by default)")
    parser.add_argument("--one-line", action="store_true",
                        help="documents of one line without line breaks")
    parser.add_argument("--before", help="another build of YRN, measured beside it")
    args = parser.parse_args()
    programs = editors.available(os.path.abspath(args.program),
                                 args.before and os.path.abspath(args.before))
    if args.editors:
        programs = [p for p in programs if p.name in args.editors.split(",")]
    sizes = args.sizes.split(",")
    run = Run([p.name for p in programs], [SIZES[k][0] for k in sizes])
    for p in programs:
        if isinstance(p, editors.Yrn):
            run.notes.append(f"{p.name}: {p.program}, its editor component {p.editor_library()}.")
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="yrn-latency-")
    try:
        made = {key: documents.write(folder, key, SIZES[key][1], args.one_line) for key in sizes}
        for mode, _ in MODES:
            measure_mode(run, programs, mode, folder, made, args.keys, args.one_line)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"Key press to result through the real programs on Xvfb, in ms: median (max) of n, "
          f"all measured in one run of {time.monotonic() - started:.0f} s.")
    print()
    print(table(run, LONG_MEASURES if args.one_line else MEASURES))
    print()
    for line in notes(run):
        print("- " + line)


if __name__ == "__main__":
    main()
