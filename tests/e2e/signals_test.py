# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program asked to end by a signal, as a session's end or `kill` asks it: with the text
unchanged it ends at once; with the text changed it asks the save question first, and each
answer is kept, as when its window is closed. An open key dialog is closed first, as its
"Отмена" closes it."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
YES, NO = ["Return"], ["Tab", "Return"]
# Menu places with a document open: "Шифр" is the fourth top menu; "Ключ" its second item.
CIPHER, KEY = 3, 1


class EndBySignal(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"k")

    def document_window(self, path):
        if os.path.exists(path):
            os.remove(path)
        window = self.start()
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", path)
        return self.session.wait_for_windows("YRN - " + path)[0]

    def questions(self):
        return [window for window, name in self.session.windows() if name == "Сохранить?"]

    def answer_the_save_question(self, answer):
        """Waits for the save question, which must come before the program ends, and answers."""
        self.session.wait_for(lambda: self.process.poll() is not None or self.questions(),
                              "the save question")
        self.assertIsNone(self.process.poll(), "ended without asking")
        self.session.key(answer, self.questions()[0])

    def test_a_changed_text_brings_the_save_question_and_each_answer_is_kept(self):
        for number in SIGNALS:
            for answer, saved in ((YES, b"typed before the signal\r\n"), (NO, b"\r\n")):
                with self.subTest(signal=number.name, answer="yes" if answer is YES else "no"):
                    document = self.path("doc.txt")
                    self.document_window(document)
                    self.session.type("typed before the signal")
                    self.process.send_signal(number)
                    self.answer_the_save_question(answer)
                    self.assertEqual(self.process.wait(30), 0)
                    self.assertEqual(read_bytes(document), saved)

    def test_an_unchanged_text_ends_at_once(self):
        for number in SIGNALS:
            for state in ("no document", "a saved document"):
                with self.subTest(signal=number.name, state=state):
                    if state == "no document":
                        self.start()
                    else:
                        self.document_window(self.path("doc.txt"))
                    started = time.monotonic()
                    self.process.send_signal(number)
                    self.assertEqual(self.process.wait(30), 0)
                    self.assertLess(time.monotonic() - started, 10)
                    self.assertEqual(self.questions(), [])

    def test_the_key_dialog_open_is_closed_as_cancel_closes_it_and_the_end_goes_on(self):
        for state, answer, saved in (("unchanged", None, b"\r\n"),
                                     ("changed", YES, b"typed before the signal\r\n"),
                                     ("changed", NO, b"\r\n")):
            with self.subTest(state=state, answer="yes" if answer is YES else "no"):
                document = self.path("doc.txt")
                self.document_window(document)
                if state == "changed":
                    self.session.type("typed before the signal")
                self.session.menu(CIPHER, KEY)
                dialog = self.session.wait_for_windows("Ключ")[0]
                # An edit of the key, never saved: the end drops it, as "Отмена" does.
                self.session.key(["ctrl+a"], dialog)
                self.session.type("unsaved key")
                self.process.send_signal(signal.SIGTERM)
                if answer is not None:
                    self.answer_the_save_question(answer)
                self.assertEqual(self.process.wait(30), 0)
                self.assertEqual(read_bytes(document), saved)
                self.assertEqual(read_bytes(self.key_path), b"k\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
