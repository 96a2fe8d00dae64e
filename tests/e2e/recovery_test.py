# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program killed at every call of the save that writes a torn file's old content back
(the recovery), and twice in a row: whatever each kill leaves, the next Open offers exactly the
old content or finds the file whole, and Yes with Ctrl+S makes it whole with nothing left."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

SAVE_CHILD = os.environ.get("YRN_SAVE_CHILD", "")
KILL_AT_CALL = os.environ.get("YRN_KILL_AT_CALL", "")
OLD = "Старая строка документа\r\n".encode("cp1251") * 120000 + b"\r\n"
NEW = "Новая\r\n".encode("cp1251") * 300000
QUESTION = "Сохранение прервано"


@unittest.skipUnless(SAVE_CHILD and KILL_AT_CALL, "no save to kill, or no library to kill it")
class RecoveryKilled(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"key")
        self.document = self.path("doc.txt")
        with open(self.document, "wb") as f:
            f.write(OLD)
        # A second name: every save writes into the file itself.
        os.link(self.document, self.path("other-name.txt"))
        source = self.path("new.bin")
        with open(source, "wb") as f:
            f.write(NEW)
        # A save killed at the first step after which the file is torn.
        step = 1
        while read_bytes(self.document) == OLD:
            self.rewrite(OLD)
            subprocess.run([SAVE_CHILD, self.document, source, str(step)],
                           stdout=subprocess.DEVNULL)
            step += 1
        self.assertNotEqual(read_bytes(self.document), NEW)
        self.torn = read_bytes(self.document)
        self.torn_copies = {n: read_bytes(self.path(n)) for n in self.copies()}
        self.count_file = self.path("calls")

    def rewrite(self, content):
        """The file's content replaced in place, so that it stays the copies' file."""
        with open(self.document, "r+b") as f:
            f.write(content)
            f.truncate()

    def copies(self):
        return sorted(n for n in os.listdir(self.folder) if ".yrn-backup-" in n)

    def lay_torn(self):
        self.rewrite(self.torn)
        for name in self.copies():
            os.remove(self.path(name))
        for name, content in self.torn_copies.items():
            fd = os.open(self.path(name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            os.write(fd, content)
            os.close(fd)

    def calls(self):
        try:
            with open(self.count_file) as f:
                return int(f.read() or 0)
        except FileNotFoundError:
            return 0

    def open_document(self, env=None):
        self.launch(env=env)
        window = self.session.wait_for_windows("YRN")[0]
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", self.document)
        self.session.wait_for(
            lambda: any(name in (QUESTION, "YRN - " + self.document)
                        for _, name in self.session.windows()), "the question or the file", 60)
        return [w for w, name in self.session.windows() if name == QUESTION]

    def recover(self, kill_at=None):
        """Opens the torn file, takes its old content and saves it, in a program that dies at
        the call numbered `kill_at`. Gives the calls made by the end of the Open and of the
        save."""
        if os.path.exists(self.count_file):
            os.remove(self.count_file)
        env = {"LD_PRELOAD": KILL_AT_CALL, "YRN_KILL_NAME": "doc.txt",
               "YRN_CALL_COUNT": self.count_file}
        if kill_at is not None:
            env["YRN_KILL_AT"] = str(kill_at)
        question = self.open_document(env)
        self.assertTrue(question, "a torn file opened without a word")
        self.session.key(["Return"], question[0])
        window = self.session.wait_for_windows("YRN - " + self.document, timeout=60)[0]
        opened = self.calls()
        self.session.key(["ctrl+s"], window)
        if kill_at is None:
            self.session.wait_for(lambda: read_bytes(self.document) == OLD, "the save", 60)
            self.session.wait_for(lambda: not self.copies(), "the copy removed", 30)
            saved = self.calls()
            self.kill()
            return opened, saved
        self.session.wait_for(lambda: self.process.poll() is not None, "the kill", 60)
        self.process = None
        return opened, self.calls()

    def check(self, what):
        """What the next Open makes of the file: the old content, and nothing left once saved."""
        left = read_bytes(self.document)
        question = self.open_document()
        if left == OLD:
            self.assertFalse(question, f"{what}: a whole file came with a question")
            self.session.wait_for(lambda: not self.copies(), "no copy of a whole file", 30)
        else:
            self.assertTrue(question, f"{what}: a torn file opened without a word")
            self.session.key(["Return"], question[0])
            window = self.session.wait_for_windows("YRN - " + self.document, timeout=60)[0]
            self.assertEqual(read_bytes(self.document), left, "opening changes nothing")
            self.session.key(["ctrl+s"], window)
            self.session.wait_for(lambda: read_bytes(self.document) == OLD,
                                  f"{what}: the old content saved back", 60)
            self.session.wait_for(lambda: not self.copies(), f"{what}: no copy left", 30)
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".doc.txt")], [],
                         f"{what}: a new file left beside the document")
        self.kill()

    def test_a_recovery_killed_at_each_call_and_twice_in_a_row(self):
        opened, saved = self.recover()
        self.assertGreater(saved - opened, 3, "the record, the writes, the sync and the removal")
        killed = 0
        for call in range(opened + 1, saved + 1):
            self.lay_torn()
            self.recover(kill_at=call)
            killed += 1
            self.check(f"killed at call {call}")
        # Twice in a row: the second recovery killed as well, where the first left a torn file.
        for first in range(opened + 1, saved + 1, 2):
            self.lay_torn()
            self.recover(kill_at=first)
            if read_bytes(self.document) == OLD:
                continue
            self.recover(kill_at=opened + 1 + (first - opened) // 2)
            self.check(f"killed at call {first}, then again")
        print(f"\nrecovery kills: {killed} calls of {saved - opened}, each opened again whole")


if __name__ == "__main__":
    unittest.main()
