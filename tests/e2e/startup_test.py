"""The real program on a real X server: its window, its size, and how it ends."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession  # noqa: E402

PROGRAM = os.environ.get("YRN_PROGRAM", "")
SCREENSHOTS = os.environ.get("YRN_SCREENSHOTS", "")


class StartUp(unittest.TestCase):
    def setUp(self):
        self.session = XSession()
        self.folder = tempfile.mkdtemp(prefix="yrn-e2e-")
        self.program = os.path.join(self.folder, "yrn")
        shutil.copy(PROGRAM, self.program)
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.session.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self):
        self.process = subprocess.Popen([self.program], env=self.session.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_window_appears_with_its_client_size_and_closing_it_ends_the_program(self):
        with open(os.path.join(self.folder, "key.log"), "wb") as key:
            key.write(b"secret\r\n")
        self.start()
        window = self.session.wait_for_windows("YRN")[0]
        width, height = self.session.size(window)
        self.assertEqual(width, 800)
        self.assertGreater(height - 601, 10, "a menu bar above the 601-pixel client area")
        self.assertLess(height - 601, 40)
        if SCREENSHOTS:
            self.session.screenshot(os.path.join(SCREENSHOTS, "main-window.png"))
        self.session.request_close(window)
        self.assertEqual(self.process.wait(30), 0)
        stdout = self.process.stdout.read()
        self.assertNotIn(b"secret", stdout + self.process.stderr.read(), "the key is never printed")

    def test_create_type_save_and_quit_with_the_keyboard(self):
        with open(os.path.join(self.folder, "key.log"), "wb") as key:
            key.write(b"secret\r\n")
        document = os.path.join(self.folder, "note.yrn")
        self.start()
        window = self.session.wait_for_windows("YRN")[0]
        self.session.key(["ctrl+n"], window)
        dialog = self.session.wait_for_windows("Создать")[0]
        self.session.key(["ctrl+a"], dialog)
        self.session.type(document)
        self.session.key(["Return"])
        self.session.wait_for(lambda: os.path.exists(document), "the new file")
        self.session.wait_for_windows("YRN - " + document)
        # After the dialog the window's own shortcuts work again.
        self.session.type("Hello")
        self.session.key(["ctrl+s"])
        self.session.wait_for(lambda: open(document, "rb").read() == b"Hello\r\n", "the save")
        self.session.key(["ctrl+q"])
        self.assertEqual(self.process.wait(30), 0, "an unchanged text ends without a question")

    def test_without_a_key_file_the_window_shows_a_message_then_the_program_ends(self):
        self.start()
        # The main window and the message box both carry the caption "YRN".
        windows = self.session.wait_for_windows("YRN", count=2)
        sizes = sorted(self.session.size(w) for w in windows)
        self.assertEqual(sizes[-1][0], 800, "the main window is on the screen")
        message = min(windows, key=lambda w: self.session.size(w)[0])
        self.session.key(["Return"], message)
        self.assertEqual(self.process.wait(30), 1)
        self.assertEqual(sorted(os.listdir(self.folder)), ["yrn"], "no key file is created")


if __name__ == "__main__":
    unittest.main(verbosity=2)
