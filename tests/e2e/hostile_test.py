# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program of one user beside another user who means harm: who swaps a folder on the
document's path for a link to the victim's own files while a save runs, plants links in a shared
sticky folder, and opens every new file the save makes where the file system refuses unnamed
files. Nothing is written where the victim did not ask, and no new file is readable by another
before it is complete."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

VICTIM = 65534
ATTACKER = 61919
NO_UNNAMED_FILES = os.environ.get("YRN_NO_UNNAMED_FILES", "")
LINE = "Строка общего документа.\r\n".encode("cp1251")
BIG = LINE * (40 * 1024 * 1024 // len(LINE))

# The other user's process: waits for the first event in a folder, then does its deed.
WATCHER = r"""
import ctypes, os, sys, time
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init1(0)
folder, deed = sys.argv[1], sys.argv[2]
# Created, written, moved in; and for the swap, opened too (its own opens would feed the reader).
mask = 0x100 | 0x2 | 0x80 | (0x20 if deed == "swap" else 0)
if libc.inotify_add_watch(fd, folder.encode(), mask) < 0:
    sys.exit("no watch")
open(sys.argv[3], "w").close()  # armed
if deed == "swap":
    os.read(fd, 4096)
    os.rename(folder, folder + ".old")
    os.symlink(sys.argv[4], folder)
    print("swapped")
else:
    # Opens each new file the save makes, as soon as it is there.
    seen = opened = refused = 0
    deadline = time.monotonic() + float(sys.argv[4])
    while time.monotonic() < deadline:
        if not __import__("select").select([fd], [], [], 0.2)[0]:
            if seen and os.path.exists(sys.argv[5]):
                break
            continue
        data = os.read(fd, 65536)
        at = 0
        while at < len(data):
            wd, event, cookie, size = __import__("struct").unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].rstrip(b"\0").decode()
            at += 16 + size
            if ".yrn-new-" not in name and ".yrn-backup-" not in name:
                continue
            seen += 1
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    f.read(16)
                opened += 1
            except PermissionError:
                refused += 1
            except FileNotFoundError:
                pass
        if seen and os.path.exists(sys.argv[5]):
            break
    print(f"seen {seen} opened {opened} refused {refused}")
"""


def as_user(uid):
    return {"user": uid, "group": uid, "extra_groups": []}


@unittest.skipUnless(os.geteuid() == 0, "only root can run two users")
class AnotherUser(ProgramTest):
    def setUp(self):
        super().setUp()
        self.write_key(b"key")
        os.chmod(self.key_path, 0o600)
        self.give(self.folder, VICTIM)
        self.place = tempfile.mkdtemp(prefix="yrn-hostile-")
        os.chmod(self.place, 0o755)
        self.secrets = os.path.join(self.folder, ".ssh")
        os.mkdir(self.secrets, 0o700)
        os.chown(self.secrets, VICTIM, VICTIM)

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.place, ignore_errors=True)

    @staticmethod
    def give(top, uid):
        for root, folders, files in os.walk(top):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.lchown(name, uid, uid)

    def folder_of(self, owner, *names, mode=0o755):
        path = os.path.join(self.place, *names)
        os.mkdir(path)
        os.chmod(path, mode)
        os.chown(path, owner, owner)
        return path

    def open_as_victim(self, document, env=None):
        self.launch(user=VICTIM, env=env)
        window = self.session.wait_for_windows("YRN")[0]
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", document)
        return self.session.wait_for_windows("YRN - " + document, timeout=120)[0]

    def watch(self, folder, deed, *arguments):
        signals = os.path.join(self.place, "attacker")
        if not os.path.isdir(signals):
            self.folder_of(ATTACKER, "attacker")
        armed = os.path.join(signals, "armed")
        watcher = subprocess.Popen([sys.executable, "-c", WATCHER, folder, deed, armed,
                                    *arguments], stdout=subprocess.PIPE, text=True,
                                   **as_user(ATTACKER))
        deadline = time.monotonic() + 30
        while not os.path.exists(armed) and time.monotonic() < deadline:
            time.sleep(0.01)
        os.remove(armed)
        return watcher

    def test_a_folder_swapped_for_a_link_while_the_save_runs(self):
        projects = self.folder_of(ATTACKER, "projects")
        shared = self.folder_of(VICTIM, "projects", "shared")
        document = os.path.join(shared, "doc.txt")
        with open(document, "wb") as f:
            f.write(BIG)
        os.chown(document, VICTIM, VICTIM)
        window = self.open_as_victim(document)
        self.session.type("x")
        watcher = self.watch(shared, "swap", self.secrets)
        self.session.key(["ctrl+s"], window)
        out, _ = watcher.communicate(timeout=120)
        self.assertIn("swapped", out)
        moved = os.path.join(projects, "shared.old", "doc.txt")
        self.session.wait_for(lambda: os.path.getsize(moved) == len(BIG) + 1, "the save", 120)
        self.assertEqual(read_bytes(moved), b"x" + BIG, "saved in the folder it began in")
        self.assertEqual(os.listdir(self.secrets), [], "nothing lands behind the link")

    def test_a_link_planted_in_a_shared_sticky_folder_is_refused(self):
        sticky = self.folder_of(0, "tmp", mode=0o1777)
        docs = self.folder_of(VICTIM, "docs")
        link = os.path.join(sticky, "draft.txt")
        target = os.path.join(docs, "new.txt")
        os.symlink(target, link)
        os.lchown(link, ATTACKER, ATTACKER)
        document = os.path.join(docs, "mine.txt")
        with open(document, "wb") as f:
            f.write(b"mine\r\n")
        os.chown(document, VICTIM, VICTIM)
        window = self.open_as_victim(document)
        self.session.type("typed ")
        self.session.menu(0, 3)  # "Сохранить как..."
        self.session.choose_file("Сохранить как...", link)
        # The refusal is told in a message, and nothing is made behind the link.
        self.session.wait_for(lambda: sum(1 for _, name in self.session.windows()
                                          if name == "YRN") == 1, "the message", 30)
        self.assertFalse(os.path.exists(target))
        self.assertEqual(read_bytes(document), b"mine\r\n")
        self.assertTrue(os.path.islink(link))
        del window

    @unittest.skipUnless(NO_UNNAMED_FILES, "no library that refuses unnamed files")
    def test_a_new_file_watched_where_unnamed_files_are_refused(self):
        shared = self.folder_of(VICTIM, "shared")
        document = os.path.join(shared, "doc.txt")
        with open(document, "wb") as f:
            f.write(BIG)
        os.chown(document, VICTIM, VICTIM)
        # A document for its owner's eyes only, in a folder that others may look into.
        os.chmod(document, 0o600)
        window = self.open_as_victim(document, env={"LD_PRELOAD": NO_UNNAMED_FILES})
        self.session.type("y")
        done = os.path.join(self.place, "done")
        watcher = self.watch(shared, "read", "120", done)
        self.session.key(["ctrl+s"], window)
        self.session.wait_for(lambda: os.path.getsize(document) == len(BIG) + 1, "the save", 120)
        open(done, "w").close()
        out, _ = watcher.communicate(timeout=120)
        seen, opened = int(out.split()[1]), int(out.split()[3])
        self.assertGreater(seen, 0, "the named new file was made")
        self.assertEqual(opened, 0, f"another user read a new file: {out}")
        self.assertEqual(os.stat(document).st_mode & 0o777, 0o600, "the document's own mode")


if __name__ == "__main__":
    unittest.main()
