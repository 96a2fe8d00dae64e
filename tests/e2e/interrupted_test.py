# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program opening a file that a save in place, killed at each of its steps, left
behind: a torn file comes with the question that offers the old content, a whole one opens
without a word, and no copy of the old content outlives a whole file."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

SAVE_CHILD = os.environ.get("YRN_SAVE_CHILD", "")
YES = ["Return"]
EARLIER = "Копия прежнего содержимого"
OLD = "Старая строка документа\r\n".encode("cp1251") * 60000
NEW = "Новая\r\n".encode("cp1251") * 150000


class InterruptedSaveInPlace(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"key")
        self.document = self.path("doc.txt")
        with open(self.document, "wb") as f:
            f.write(OLD + b"\r\n")
        # A second name: the save writes into the file itself.
        os.link(self.document, self.path("other-name.txt"))
        self.source = self.path("new.bin")
        with open(self.source, "wb") as f:
            f.write(NEW)

    def copies(self):
        return [n for n in os.listdir(self.folder) if ".yrn-backup-" in n]

    def killed_at(self, step):
        """Saves NEW over the document, killed at the step; False once the save got through."""
        with open(self.document, "r+b") as f:
            f.write(OLD + b"\r\n")
            f.truncate()
        child = subprocess.run([SAVE_CHILD, self.document, self.source, str(step)],
                               stdout=subprocess.DEVNULL)
        return child.returncode != 0

    def open_document(self):
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", self.document)

    @unittest.skipUnless(SAVE_CHILD, "YRN_SAVE_CHILD names no save to kill")
    def test_a_torn_file_is_offered_its_old_content(self):
        torn = whole = 0
        step = 1
        while self.killed_at(step):
            before = read_bytes(self.document)
            is_torn = before not in (OLD + b"\r\n", NEW + b"\r\n")
            self.open_document()
            self.session.wait_for(
                lambda: any(name in ("Сохранение прервано", "YRN - " + self.document)
                            for _, name in self.session.windows()), "the question or the file")
            question = [w for w, name in self.session.windows() if name == "Сохранение прервано"]
            if is_torn:
                torn += 1
                self.assertTrue(question, f"step {step}: a torn file opened without a word")
            if question:
                # Yes: the old content in the editor, as a change that Save writes back.
                self.session.key(YES, question[0])
                window = self.session.wait_for_windows("YRN - " + self.document)[0]
                self.assertEqual(read_bytes(self.document), before, "opening changes nothing")
                self.session.key(["ctrl+s"], window)
                self.session.wait_for(lambda: read_bytes(self.document) == OLD + b"\r\n",
                                      "the old content saved back", 60)
            else:
                whole += 1
                self.session.wait_for_windows("YRN - " + self.document)
            self.session.wait_for(lambda: not self.copies(), "no copy left", 30)
            self.kill()
            step += 1
        self.assertGreater(torn, 0, "some kills tore the file")
        self.assertGreater(whole, 0)
        print(f"\nsave in place killed at each of {step - 1} steps: {torn} torn files, each "
              f"offered its old content; {whole} whole ones opened without a question")

    def tear(self):
        """A save killed at the first step after which the file is torn."""
        step = 1
        while self.killed_at(step) and read_bytes(self.document) in (OLD + b"\r\n",):
            step += 1
        self.assertNotIn(read_bytes(self.document), (OLD + b"\r\n", NEW + b"\r\n"))

    def open_path(self, path):
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", path)
        self.session.wait_for(
            lambda: any(name in (EARLIER, "Сохранение прервано", "YRN - " + path)
                        for _, name in self.session.windows()), "a question or the file")
        return [name for _, name in self.session.windows() if name in (EARLIER,
                                                                        "Сохранение прервано")]

    @unittest.skipUnless(SAVE_CHILD, "YRN_SAVE_CHILD names no save to kill")
    def test_a_new_file_in_the_torn_files_freed_inode_is_not_offered_its_content(self):
        self.tear()
        copies = self.copies()
        torn_inode = os.stat(self.document).st_ino
        os.remove(self.path("other-name.txt"))
        os.remove(self.document)
        # The file system hands the freed inode to the next new file.
        report = self.path("report.txt")
        with open(report, "wb") as f:
            f.write("Отчёт\r\n".encode("cp1251"))
        reused = os.stat(report).st_ino == torn_inode
        self.assertEqual(self.open_path(report), [], "another file's content was offered")
        self.assertEqual(read_bytes(report), "Отчёт\r\n".encode("cp1251"))
        self.assertEqual(self.copies(), copies, "the other file's copy stays")
        self.kill()
        # The torn file's name made anew: an earlier content, which the default answer leaves.
        os.rename(report, self.document)
        self.assertEqual(self.open_path(self.document), [EARLIER])
        self.session.key(["Return"])
        self.session.wait_for_windows("YRN - " + self.document)
        self.assertEqual(read_bytes(self.document), "Отчёт\r\n".encode("cp1251"))
        self.assertEqual(self.copies(), copies, "the default answer leaves the copy")
        print(f"\nthe new file got the freed inode: {reused}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
