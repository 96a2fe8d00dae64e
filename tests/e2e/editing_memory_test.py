# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program short of memory inside an editing action, under a real address-space limit:
undoing the deletion of a large text and pasting a large text (opening a large file:
memory_test.py). Each time it says so and goes on; once the memory is back the editor takes keys
and undo as before, and a save writes exactly what it shows."""

import os
import resource
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes, virtual_kib  # noqa: E402

LINE = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n".encode("cp1251")
MYDOC = "Мой текст\r\n".encode("cp1251")
UNLIMITED = (resource.RLIM_INFINITY, resource.RLIM_INFINITY)


def holds(path, content):
    return os.path.getsize(path) == len(content) and read_bytes(path) == content


def lines(mib):
    return LINE * (mib * 1024 * 1024 // len(LINE))


class EditingShortOfMemory(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"key")

    def open(self, window, path):
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", path, timeout=120)
        return self.session.wait_for_windows("YRN - " + path, timeout=120)[0]

    def limit(self, headroom_mib):
        """Lets the program take only `headroom_mib` more address space (the soft limit, which
        can be lifted again)."""
        limit = (virtual_kib(self.process.pid) + headroom_mib * 1024) * 1024
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))

    def lift(self):
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, UNLIMITED)

    def save(self, path, content, what):
        self.session.key(["ctrl+s"])
        self.session.wait_for(lambda: holds(path, content), what, 120)

    def save_again(self, path, window):
        """Saves what is shown, whether or not it differs from the file, and returns what the
        save wrote. Every save writes the file anew, which changes its stamp."""
        before = os.stat(path)
        self.session.key(["ctrl+s"], window)

        def written():
            now = os.stat(path)
            return (now.st_ino, now.st_mtime_ns) != (before.st_ino, before.st_mtime_ns)
        self.session.wait_for(written, "the save", 120)
        return read_bytes(path)

    def ran_short(self, window_caption):
        """After an action under a limit: True when it said that memory ran out (the message is
        answered and the limit lifted), False when it completed. The program goes on either way."""
        def ended():
            if self.process.poll() is not None:
                return f"the program ended with {self.process.returncode}"
            return next((name for _, name in self.session.windows() if name == "YRN"), None)
        outcome = self.session.wait_for(ended, "the action to end", 120)
        self.assertIsNone(self.process.poll(), f"the program goes on ({outcome})")
        self.lift()
        message = self.session.wait_for_windows("YRN")[0]
        self.session.key(["Return"], message)
        self.session.gone("YRN")
        self.assertIsNone(self.process.poll(), "the program goes on")
        return self.session.wait_for_windows(window_caption)[0]

    def test_undo_of_deleting_a_large_text_short_of_memory_keeps_every_edit(self):
        big = self.path("big.txt")
        content = lines(160)
        with open(big, "wb") as f:
            f.write(content)
        for headroom in (40, 80):
            with self.subTest(headroom=headroom):
                try:
                    window = self.open(self.start(), big)
                    caption = "YRN - " + big
                    # Everything deleted, and saved so: the save also tells that the deletion
                    # is done before the memory is cut.
                    self.session.key(["ctrl+a", "Delete"], window)
                    self.save(big, b"\r\n", "the empty text saved")
                    self.limit(headroom)
                    self.session.key(["ctrl+z"], window)
                    window = self.ran_short(caption)
                    # The editor shows the empty text and goes on: a typed letter appears, and a
                    # save writes what is shown.
                    self.session.type("!")
                    self.save(big, b"!\r\n", "the typed letter saved")
                    # Undo takes the letter back and then, with the memory there, the deletion.
                    self.session.key(["ctrl+z", "ctrl+z"], window)
                    self.save(big, content, "the whole text back and saved")
                    self.assertIsNone(self.process.poll())
                finally:
                    self.kill()
                    self.session.gone("YRN - " + big)
                    with open(big, "wb") as f:
                        f.write(content)

    def test_a_large_paste_short_of_memory_changes_nothing(self):
        source = self.path("source.txt")
        pasted = lines(100)
        with open(source, "wb") as f:
            f.write(pasted)
        mydoc = self.path("mydoc.txt")
        with open(mydoc, "wb") as f:
            f.write(MYDOC)
        window = self.open(self.start(), source)
        # The source's whole text, without the line break at the file's end.
        self.session.key(["ctrl+a", "ctrl+c"], window)
        window = self.open(window, mydoc)
        caption = "YRN - " + mydoc
        with_paste = MYDOC[:-2] + pasted[:-2] + b"\r\n"
        failed = 0
        # Limits at which memory runs out at different steps: the text taken from the clipboard,
        # its bytes for the editor, the editor's larger buffer, its undo history's copy; the
        # last lets the paste complete.
        for headroom in (60, 160, 260, 360, 1500):
            with self.subTest(headroom=headroom):
                self.session.key(["ctrl+End"], window)
                self.limit(headroom)
                # The save goes to the message while one is shown.
                self.session.key(["ctrl+v", "ctrl+s"], window)

                def ended():
                    if self.process.poll() is not None:
                        return f"the program ended with {self.process.returncode}"
                    if any(name == "YRN" for _, name in self.session.windows()):
                        return "short"
                    return "pasted" if holds(mydoc, with_paste) else None
                outcome = self.session.wait_for(ended, "the paste", 120)
                self.assertIn(outcome, ("short", "pasted"))
                if outcome == "pasted":
                    self.lift()
                    break
                window = self.ran_short(caption)
                # The message may be the save's: a paste that completed leaves the save behind it
                # short of memory. Saved again with the memory back, the file tells which ran
                # short, and holds either the whole paste or nothing of it.
                self.assertEqual(read_bytes(mydoc), MYDOC, "a save short of memory writes nothing")
                shown = self.save_again(mydoc, window)
                self.assertIn(shown, (MYDOC, with_paste))
                if shown == with_paste:
                    break
                failed += 1
                # Nothing of the paste is left; a letter typed now goes in and is saved, and
                # taken back.
                self.session.key(["ctrl+End"], window)
                self.session.type("!")
                self.save(mydoc, MYDOC[:-2] + b"!\r\n", "the letter typed after the paste")
                self.session.key(["BackSpace"], window)
                self.save(mydoc, MYDOC, "the letter taken back")
        self.assertGreater(failed, 0, "memory ran out at one limit at least")
        self.assertEqual(read_bytes(mydoc), with_paste, "with memory enough the paste is saved")
        # Undo takes the paste back.
        self.session.key(["ctrl+z"], window)
        self.save(mydoc, MYDOC, "the paste undone")
        self.assertIsNone(self.process.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
