# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program killed with SIGKILL at varied moments while it saves: each time, the file on
disk is byte for byte either its old content or its new one."""

import os
import random
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

DOCUMENT_TRIALS = int(os.environ.get("YRN_CRASH_TRIALS", "50"))
KEY_TRIALS = int(os.environ.get("YRN_KEY_CRASH_TRIALS", "20"))


class CrashDuringSave(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"key")
        self.random = random.Random(1251)

    def open_document(self, path):
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", path)
        return self.session.wait_for_windows("YRN - " + path, timeout=60)[0]

    def leftovers(self):
        """What interrupted saves left beside the file: a new file not yet renamed over it, or a
        copy of its old content."""
        return [n for n in os.listdir(self.folder)
                if n.startswith(("doc.txt.", "key.log.", ".doc.txt.", ".key.log."))
                or n.startswith("doc.txt~")]

    def test_a_document_is_old_or_new_after_a_kill_at_any_moment(self):
        path = self.path("doc.txt")
        line = "Строка большого документа, который сохраняют прямо сейчас.\r\n".encode("cp1251")
        with open(path, "wb") as f:
            f.write(line * (24 * 1024 * 1024 // len(line)))

        # One save seen through to its end tells how long a save takes.
        self.open_document(path)
        old = read_bytes(path)
        self.session.type("x")
        started = time.monotonic()
        self.session.key(["ctrl+s"])
        self.session.wait_for(lambda: os.path.getsize(path) == len(old) + 1, "the first save", 120)
        duration = time.monotonic() - started
        self.kill()

        outcomes = {"old": 0, "new": 0}
        for trial in range(DOCUMENT_TRIALS):
            old = read_bytes(path)
            self.open_document(path)
            letter = "ab"[trial % 2]
            self.session.type(letter)
            new = letter.encode() + old
            self.session.key(["ctrl+s"])
            time.sleep(self.random.uniform(0, duration * 1.2))
            self.kill()
            now = read_bytes(path)
            self.assertIn(now, (old, new), f"trial {trial}: a torn file")
            outcomes["old" if now == old else "new"] += 1
        left = len(self.leftovers())
        # Opened once more, the file is whole and nothing of the kills is left beside it.
        self.open_document(path)
        self.assertEqual(self.leftovers(), [])
        print(f"\ncrash trials, document: {DOCUMENT_TRIALS}, old content {outcomes['old']}, "
              f"new content {outcomes['new']}, files left by the last kill {left}, after the "
              f"next Open none")

    def test_the_key_file_is_old_or_new_after_a_kill_during_its_save(self):
        key_path = self.key_path
        outcomes = {"old": 0, "new": 0}
        for trial in range(KEY_TRIALS):
            old = read_bytes(key_path)
            new_key = f"key{trial:03d}" * 20
            window = self.start()
            # Before any document the greyed "Правка" and "Вставка" are passed over: "Шифр" is the
            # second menu the keyboard reaches.
            self.session.key(["alt", "Right", "Down", "Down", "Return"], window)
            dialog = self.session.wait_for_windows("Ключ")[0]
            self.session.key(["ctrl+a"], dialog)
            self.session.type(new_key)
            self.session.key(["Tab"])
            # The press on "Сохранить" goes out while the kill is already on its way.
            press = subprocess.Popen(["xdotool", "key", "space"], env=self.session.env)
            time.sleep(self.random.uniform(0, 0.03))
            self.kill()
            press.wait(30)
            now = read_bytes(key_path)
            self.assertIn(now, (old, new_key.encode() + b"\r\n"), f"trial {trial}: a torn key file")
            outcomes["old" if now == old else "new"] += 1
        print(f"\ncrash trials, key file: {KEY_TRIALS}, old key {outcomes['old']}, "
              f"new key {outcomes['new']}, temporary files left by kills {len(self.leftovers())}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
