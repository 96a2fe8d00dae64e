# SPDX-License-Identifier: GPL-3.0-or-later
"""What a user does in an open document, each timed from the key press to the result the user
waits for: a typed letter and the commands to its repaint, Copy to the text pasteable in
another program, Save to the file on disk and the program answering again."""

import os
import time

from xwatch import Owner, identity

# The letter typed: "о", the most frequent Russian letter (its X keysym).
TYPED_KEYSYM = 0x6cf
TYPED = "о"


class Gestures:
    def __init__(self, session, watcher, window, editor):
        self.session = session
        self.watch = watcher
        self.window = window
        self.editor = editor
        # Seconds to wait for a repaint before calling the gesture unanswered.
        self.patience = 60
        geometry = window.get_geometry()
        self.width, self.height = geometry.width, geometry.height

    def ready(self):
        """Waits until the program has handled every key sent so far (two pings: a toolkit may
        answer the first before it handles the input queued with it) and for a calm moment."""
        self.watch.ping()
        self.watch.ping()
        self.watch.settle()

    def untimed(self, key, modifiers=()):
        self.watch.press(key, modifiers)
        self.ready()

    def timed(self, key, modifiers=()):
        """Seconds from the key press to the window's next repaint."""
        self.ready()
        return self.watch.until_repaint(self.watch.press(key, modifiers), self.patience)

    def focus(self):
        self.session.key(["shift"], self.window)  # xdotool gives the window the keyboard
        self.ready()

    def type_keys(self, count):
        return [self.timed(TYPED_KEYSYM) for _ in range(count)]

    def burst(self, count, gap):
        """`count` letters `gap` seconds apart, sent without waiting, as a typist types on
        while the window lags; seconds from the last one until the program has handled them
        all: a lag that grows with each key shows here."""
        self.ready()
        sent = 0.0
        for i in range(count):
            due = (sent + gap) if i else 0.0
            while i and time.perf_counter() < due:
                self.watch.next(due)
            sent = self.watch.press(TYPED_KEYSYM)
        return self.watch.ping(timeout=600) - sent

    def answered(self, count):
        """Letters typed, each timed from the key press until the program answers again: it has
        handled the key and everything the key set off."""
        samples = []
        for _ in range(count):
            self.ready()
            sent = self.watch.press(TYPED_KEYSYM)
            samples.append(self.watch.ping(timeout=600) - sent)
        return samples

    def caret_moves(self, count):
        """Left and Right in turn at the end of the text, each to its repaint."""
        return [self.timed("Left" if i % 2 == 0 else "Right") for i in range(count)]

    def idle_cpu(self, process, seconds):
        """The share of one core the program uses over `seconds` with nothing to do but blink
        its caret, from its user and system time in /proc."""
        self.ready()

        def used():
            with open(f"/proc/{process.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        before, began = used(), time.monotonic()
        time.sleep(seconds)
        return (used() - before) / (time.monotonic() - began)

    def to_end(self):
        self.untimed("End", ["Control_L"])

    def to_middle(self, lines):
        """Puts the caret on a line in the middle of the text. A short text is all on the
        screen: Ctrl+Home and Down. In a long one, a click on the scroll bar level with the
        window's middle brings the middle of the text into view, and a click in the middle of
        the view puts the caret there. Where the keys went is read from the saved file
        afterwards (see `located`)."""
        if lines <= 20:
            self.watch.press("Home", ["Control_L"])
            for _ in range(lines // 2):
                self.watch.press("Down")
            self.ready()
            return
        self.watch.click(self.width - 6, self.height // 2, self.editor.jump_button)
        self.ready()
        self.watch.click(self.width // 2, self.height // 2)
        self.ready()

    def ctrl_end(self, count):
        samples = []
        for _ in range(count):
            self.untimed("Home", ["Control_L"])
            samples.append(self.timed("End", ["Control_L"]))
        return samples

    def select_all(self, count):
        samples = []
        for _ in range(count):
            self.untimed("Home", ["Control_L"])
            samples.append(self.timed("a", ["Control_L"]))
        return samples

    def copy(self, count, least_bytes):
        """Ctrl+C with everything selected; (taken, delivered) samples: the program holds the
        clipboard, and another client has received at least `least_bytes` of its text."""
        samples = []
        for _ in range(count):
            self.ready()
            taken, delivered, size = self.watch.until_clipboard(
                self.watch.press("c", ["Control_L"]))
            if size < least_bytes:
                raise RuntimeError(f"{self.editor.name} put {size} bytes on the clipboard, "
                                   f"expected at least {least_bytes}")
            samples.append((taken, delivered))
        return samples

    def undo_paste(self, count, least_bytes):
        """The whole text copied and pasted at its end (untimed), then Ctrl+Z: seconds from the
        key press to the repaint, `count` times."""
        self.untimed("a", ["Control_L"])
        self.ready()
        taken, delivered, size = self.watch.until_clipboard(self.watch.press("c", ["Control_L"]))
        if size < least_bytes:
            raise RuntimeError(f"{self.editor.name} put {size} bytes on the clipboard, "
                               f"expected at least {least_bytes}")
        samples = []
        for _ in range(count):
            self.to_end()
            self.untimed("v", ["Control_L"])
            samples.append(self.timed("z", ["Control_L"]))
        return samples

    def paste_from_other(self, count, data):
        """Ctrl+V at the end of the text while another program (a bare X client) offers `data`
        as UTF-8: seconds from the key press until the window's first repaint after the owner
        handed over the last bytes, `count` times; and beside each, seconds for another bare
        client to receive the same bytes from the same owner. (A toolkit answers pings
        while it waits for the clipboard: the answer does not tell that the paste is done.)"""
        samples, floors = [], []
        for _ in range(count):
            owner = Owner(self.session.name, data)
            try:
                floors.append(self.watch.received()[0])
                self.to_end()
                self.ready()
                owner.finished = None
                sent = self.watch.press("v", ["Control_L"])
                deadline = sent + 600
                while owner.finished is None:
                    if time.perf_counter() > deadline:
                        raise RuntimeError(f"{self.editor.name} never took the pasted text")
                    self.watch.next(time.perf_counter() + 0.001)
                finished = owner.finished
                samples.append(self.watch.until_repaint(finished, 600) + (finished - sent))
            finally:
                owner.close()
        return samples, floors

    def bare_transfer(self, count, data):
        """Seconds for another client to receive `data` from a bare X client that owns the
        clipboard: the same transfer with no editor in it."""
        owner = Owner(self.session.name, data)
        try:
            return [self.watch.received()[0] for _ in range(count)]
        finally:
            owner.close()

    def save(self, path):
        """Ctrl+S: seconds until `path` is written and the program answers again."""
        self.ready()
        before = identity(path)
        return self.watch.until_file(path, before, self.watch.press("s", ["Control_L"]))

    def type_and_save(self, count, path):
        """Ctrl+End, one letter, Ctrl+S, `count` times; the save's seconds each time."""
        samples = []
        for _ in range(count):
            self.to_end()
            self.untimed(TYPED_KEYSYM)
            samples.append(self.save(path))
        return samples


def located(original, saved):
    """Where the first typed letter went, as a fraction of the text: the first place where the
    saved text differs from the original (line ends set aside, as an editor may change them)."""
    a = original.replace("\r\n", "\n")
    b = saved.replace("\r\n", "\n")
    n = min(len(a), len(b))
    low, high = 0, n
    while low < high:  # the longest common beginning, by halves
        mid = (low + high + 1) // 2
        if a[:mid] == b[:mid]:
            low = mid
        else:
            high = mid - 1
    return low / max(len(a), 1)
