# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program started by an ordinary user, who holds no privilege over other processes:
no other process of that user may read the program's memory, a crash writes no core file, and
the key's memory is locked where the user's limit allows it, the program working as well where
the limit does not."""

import os
import resource
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

NOBODY = 65534
# Menu places with a document open: "Шифр" is the fourth top menu, the transform its first item.
CIPHER, CRYPT = 3, 0
# The key state in locked memory at least (key table, text, bytes and the line read), in kB.
KEY_MEMORY_KB = 192
KEY = b"secret-key-2026"

# Run as the same user as the program: opens /proc/PID/mem of a process of that user's own, as a
# contrast, then of the program.
READER = """
import subprocess, sys
def opens(pid):
    try:
        open(f"/proc/{pid}/mem", "rb").close()
        return "read"
    except PermissionError:
        return "refused"
own = subprocess.Popen(["sleep", "30"])
print("own:", opens(own.pid), "program:", opens(int(sys.argv[1])))
own.kill()
"""


def as_nobody():
    return {"user": NOBODY, "group": NOBODY, "extra_groups": []}


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field}")


def core_limit(pid):
    """The soft and hard core file size limits as /proc/PID/limits shows them."""
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max core file size"):
                return tuple(line[len("Max core file size"):].split()[:2])
    raise RuntimeError("no core limit")


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


class AnOrdinaryUsersProgram(ProgramTest):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root can start the program as another user")
        super().setUp()
        self.write_key(KEY)

    def start_as_nobody(self, preexec_fn=None):
        """The folder becomes the user's: the program, its key file for its eyes only, its home."""
        os.chmod(self.key_path, 0o600)
        for top, folders, files in os.walk(self.folder):
            for name in [top] + [os.path.join(top, n) for n in folders + files]:
                os.chown(name, NOBODY, NOBODY)
        self.launch(user=NOBODY, preexec_fn=preexec_fn)
        return self.session.wait_for_windows("YRN")[0]

    def encrypt_a_document(self, window):
        """A new document "text", encrypted and saved: the key was read and the table built."""
        document = self.path("doc.txt")
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", document)
        self.session.wait_for_windows("YRN - " + document)
        self.session.type("text")
        self.session.menu(CIPHER, CRYPT)
        self.session.key(["ctrl+s"])
        expected = xor(b"text", KEY) + b"\r\n"
        self.session.wait_for(lambda: os.path.exists(document) and read_bytes(document) == expected,
                              "the encrypted document")

    def test_no_process_of_the_same_user_reads_its_memory_and_a_crash_writes_no_core(self):
        # A user who has allowed core files: the program sets its own limit to none.
        hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
        window = self.start_as_nobody(
            lambda: resource.setrlimit(resource.RLIMIT_CORE, (hard, hard)))
        pid = self.process.pid
        self.encrypt_a_document(window)

        # The folder /proc/PID shows the process's user whatever it does; what is in it is root's.
        self.assertEqual(os.stat(f"/proc/{pid}").st_uid, NOBODY)
        for name in ("mem", "maps", "status"):
            entry = os.stat(f"/proc/{pid}/{name}")
            self.assertEqual((entry.st_uid, entry.st_gid), (0, 0), f"/proc/PID/{name}")
        self.assertEqual(core_limit(pid), ("0", "0"))
        reader = subprocess.run([sys.executable, "-c", READER, str(pid)], capture_output=True,
                                text=True, timeout=60, **as_nobody())
        self.assertEqual(reader.stdout.split(), ["own:", "read", "program:", "refused"],
                         reader.stderr)

        self.process.send_signal(signal.SIGSEGV)
        self.assertEqual(self.process.wait(60), -signal.SIGSEGV)
        with open("/proc/sys/kernel/core_pattern") as f:
            pattern = f.read().strip()
        if pattern.startswith(("|", "/")):
            self.skipTest(f"core files go to {pattern!r}, not to the program's working folder")
        cores = [n for n in os.listdir(self.folder) if n.startswith(pattern.split("%")[0])]
        self.assertEqual(cores, [], "no core file")

    def test_the_key_memory_is_locked_where_the_limit_allows_and_all_works_where_it_does_not(self):
        hard = resource.getrlimit(resource.RLIMIT_MEMLOCK)[1]
        for limit_kb in (1024, 0):
            with self.subTest(limit_kb=limit_kb):
                limit = limit_kb * 1024
                if hard != resource.RLIM_INFINITY and hard < limit:
                    self.skipTest(f"the hard limit of locked memory is below {limit_kb} kB")
                try:
                    window = self.start_as_nobody(
                        lambda: resource.setrlimit(resource.RLIMIT_MEMLOCK, (limit, limit)))
                    self.encrypt_a_document(window)
                    locked = status_kb(self.process.pid, "VmLck")
                    if limit_kb >= KEY_MEMORY_KB:
                        self.assertGreaterEqual(locked, KEY_MEMORY_KB)
                    else:
                        self.assertEqual(locked, 0)
                    # Nothing told the user: no message box beside the window.
                    time.sleep(1)
                    shown = [name for _, name in self.session.windows() if name.startswith("YRN")]
                    self.assertEqual(len(shown), 1, shown)
                finally:
                    self.kill()
                    self.session.gone("YRN - " + self.path("doc.txt"))
                    if os.path.exists(self.path("doc.txt")):
                        os.remove(self.path("doc.txt"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
