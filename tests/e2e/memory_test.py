# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program running out of memory while it opens a large file: the document it had stays
in the editor and in the caption, and the next save writes that document's text to its file.
Running out while it saves a large text on the way out, it says so and goes on, the text kept."""

import os
import resource
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes, virtual_kib  # noqa: E402

ORIGINAL = "Мой текст\r\n".encode("cp1251")


class OutOfMemory(ProgramTest):
    def open_with_headroom(self, mydoc, big, headroom_mib):
        """Opens mydoc, then lets the program take only `headroom_mib` more and opens big.
        True when that failed; then it checks that nothing of mydoc was lost."""
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", mydoc)
        window = self.session.wait_for_windows("YRN - " + mydoc)[0]
        self.session.key(["ctrl+o"], window)
        dialog = self.session.wait_for_windows("Открыть")[0]
        self.session.key(["ctrl+a"], dialog)
        self.session.type(big)
        # The limit comes once the dialog is up and the name typed: it is the open that is
        # short of memory, not the dialog.
        limit = (virtual_kib(self.process.pid) + headroom_mib * 1024) * 1024
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (limit, limit))
        self.session.key(["Return"])
        def ended():
            if self.process.poll() is not None:
                return f"the program ended with {self.process.returncode}"
            return next((name for _, name in self.session.windows()
                         if name in ("YRN", "YRN - " + big)), None)
        outcome = self.session.wait_for(ended, "the open to end", 120)
        self.assertIsNone(self.process.poll(), f"the program goes on ({outcome})")
        if outcome == "YRN - " + big:
            return False
        message = self.session.wait_for_windows("YRN")[0]
        self.session.key(["Return"], message)
        self.session.gone("YRN")
        window = self.session.wait_for_windows("YRN - " + mydoc)[0]
        # The editor still holds the old document: a typed letter and a save show it.
        self.session.key(["ctrl+Home"], window)
        self.session.type("!")
        self.session.key(["ctrl+s"])
        self.session.wait_for(lambda: read_bytes(mydoc) == b"!" + ORIGINAL, "the save of mydoc")
        return True

    def test_a_file_too_large_for_the_memory_left_changes_nothing(self):
        self.write_key(b"key")
        mydoc = self.path("mydoc.txt")
        big = self.path("big.txt")
        line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n".encode("cp1251")
        with open(big, "wb") as f:
            f.write(line * (200 * 1024 * 1024 // len(line)))
        failed = 0
        # Limits at which memory runs out at different steps: reading the file, converting it,
        # building the editor's copy of it; the last lets the open complete.
        for headroom in (150, 350, 550, 750):
            with self.subTest(headroom=headroom):
                with open(mydoc, "wb") as f:
                    f.write(ORIGINAL)
                try:
                    failed += self.open_with_headroom(mydoc, big, headroom)
                finally:
                    self.kill()
                    self.session.gone("YRN - " + mydoc)
        self.assertGreater(failed, 0, "memory ran out at one limit at least")

    def save_on_the_way_out_with_little_memory(self, way, document, content):
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", document, timeout=120)
        window = self.session.wait_for_windows("YRN - " + document, timeout=120)[0]
        self.session.key(["ctrl+Home"], window)
        self.session.type("!")
        # The text's copies on the way to the disk are each as large as the document. Only the
        # soft limit: it can be lifted again.
        limit = (virtual_kib(self.process.pid) + 50 * 1024) * 1024
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        if way == "close box":
            self.session.request_close(window)
        elif way == "Выход":
            self.session.key(["ctrl+q"], window)
        else:
            self.process.send_signal(signal.SIGTERM)
        question = self.session.wait_for_windows("Сохранить?")[0]
        self.session.key(["Return"], question)  # "Да"
        message = self.session.wait_for_windows("YRN", timeout=120)[0]
        self.assertIsNone(self.process.poll(), "the program goes on")
        self.session.key(["Return"], message)
        self.session.gone("YRN")
        self.assertIsNone(self.process.poll(), "the program goes on")
        self.assertEqual(read_bytes(document), content, "the file is as it was")
        # With the memory back, Save writes the text that was kept.
        unlimited = (resource.RLIM_INFINITY, resource.RLIM_INFINITY)
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, unlimited)
        window = self.session.wait_for_windows("YRN - " + document)[0]
        self.session.key(["ctrl+s"], window)
        self.session.wait_for(lambda: read_bytes(document) == b"!" + content,
                              "the save of the kept text", 120)

    def test_memory_running_out_while_saving_on_the_way_out_keeps_the_program_and_the_text(self):
        self.write_key(b"key")
        document = self.path("big.txt")
        line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n".encode("cp1251")
        content = line * (100 * 1024 * 1024 // len(line))
        for way in ("close box", "Выход", "SIGTERM"):
            with self.subTest(way=way):
                with open(document, "wb") as f:
                    f.write(content)
                try:
                    self.save_on_the_way_out_with_little_memory(way, document, content)
                finally:
                    self.kill()
                    self.session.gone("YRN - " + document)

if __name__ == "__main__":
    unittest.main(verbosity=2)
