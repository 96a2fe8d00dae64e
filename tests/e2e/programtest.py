# SPDX-License-Identifier: GPL-3.0-or-later
"""The frame of every end-to-end test: a private X server, a folder holding a copy of the real
program (its key file goes beside it), and the program's process, ended after each test."""

import os
import shutil
import signal
import subprocess
import unittest

from programfolder import make_program_folder
from xsession import XSession

PROGRAM = os.environ.get("YRN_PROGRAM", "")


def virtual_kib(pid):
    """The address space the process `pid` has taken, in KiB: what an address-space limit counts."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    raise RuntimeError("no VmSize")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.session = XSession()
        self.folder = make_program_folder(PROGRAM, prefix="yrn-e2e-")
        self.program = os.path.join(self.folder, "yrn")
        self.key_path = os.path.join(self.folder, "key.log")
        self.process = None

    def tearDown(self):
        self.kill()
        self.session.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_key(self, key):
        with open(self.key_path, "wb") as f:
            f.write(key + b"\r\n")

    def launch(self, capture=False, user=None, preexec_fn=None, args=(), env=None):
        """Starts the program, its home and working folder the test's own; given a user id, as
        that user and its group of the same number, without further groups; `env` adds to its
        environment."""
        output = subprocess.PIPE if capture else subprocess.DEVNULL
        env = dict(self.session.env, HOME=self.folder, **(env or {}))
        ids = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.process = subprocess.Popen([self.program, *args], env=env, cwd=self.folder,
                                        stdout=output, stderr=output, preexec_fn=preexec_fn,
                                        **ids)

    def start(self):
        """Starts the program and waits for its main window."""
        self.launch()
        return self.session.wait_for_windows("YRN")[0]

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
