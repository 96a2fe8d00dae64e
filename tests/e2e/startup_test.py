# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program on a real X server: its window, its size, and how it ends."""

import configparser
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402
from xsession import XSession  # noqa: E402

SCREENSHOTS = os.environ.get("YRN_SCREENSHOTS", "")
DESKTOP_FILE = os.environ.get("YRN_DESKTOP_FILE", "")


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


class StartUp(ProgramTest):
    def test_window_appears_with_its_client_size_and_closing_it_ends_the_program(self):
        self.write_key(b"secret")
        self.launch(capture=True)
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

    def test_the_window_class_is_the_one_the_menu_entry_names(self):
        # A dock matches a window to its menu entry, and so to its icon, by this class.
        self.write_key(b"secret")
        window = self.start()
        _, window_class = window.get_wm_class()
        self.assertEqual(window_class, desktop_entry(DESKTOP_FILE)["StartupWMClass"])

    def test_the_program_runs_on_its_own_qscintilla(self):
        # The library beside the program, never the system's (which is slow to type in).
        self.write_key(b"secret")
        self.start()
        try:
            with open(f"/proc/{self.process.pid}/maps") as maps:
                loaded = {line.split()[-1] for line in maps if "libqscintilla2" in line}
        except PermissionError:
            self.skipTest("the program lets no one but root read its memory map")
        own = os.path.realpath(self.path("lib/libqscintilla2_qt6.so.15"))
        self.assertEqual(loaded, {own})

    def test_the_print_system_is_loaded_only_for_printing(self):
        # Its libraries and the question to it for printers cost start-up time that the first
        # window does not need.
        self.write_key(b"secret")
        self.start()
        try:
            with open(f"/proc/{self.process.pid}/maps") as maps:
                loaded = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
        except PermissionError:
            self.skipTest("the program lets no one but root read its memory map")
        self.assertTrue(any(n.startswith("libQt6Widgets") for n in loaded), "the map was read")
        self.assertEqual({n for n in loaded if "cups" in n}, set())

    def test_create_type_save_and_quit_with_the_keyboard(self):
        self.write_key(b"secret")
        document = self.path("note.yrn")
        window = self.start()
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", document)
        self.session.wait_for(lambda: os.path.exists(document), "the new file")
        self.session.wait_for_windows("YRN - " + document)
        # After the dialog the window's own shortcuts work again.
        self.session.type("Hello")
        self.session.key(["ctrl+s"])
        self.session.wait_for(lambda: read_bytes(document) == b"Hello\r\n", "the save")
        self.session.key(["ctrl+q"])
        self.assertEqual(self.process.wait(30), 0, "an unchanged text ends without a question")

    def test_closing_the_main_window_does_nothing_while_the_key_dialog_is_open(self):
        self.write_key(b"secret")
        document = self.path("doc.txt")
        window = self.start()
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", document)
        window = self.session.wait_for_windows("YRN - " + document)[0]
        self.session.type("changed")
        self.session.menu(3, 1)  # Шифр → Ключ
        dialog = self.session.wait_for_windows("Ключ")[0]

        self.session.request_close(window)
        # The request reaches the program before the key that follows.
        self.session.x.sync()
        self.session.key(["Escape"], dialog)
        names = self.session.wait_for(
            lambda: (lambda n: n if "Сохранить?" in n or "Ключ" not in n else None)(
                [name for _, name in self.session.windows()]),
            "the key dialog to close, or a question")
        self.assertNotIn("Сохранить?", names, "no save question over the key dialog")
        self.assertIsNone(self.process.poll(), "the program goes on")

        # With the key dialog closed, closing asks about the typing and ends the program.
        self.session.request_close(window)
        question = self.session.wait_for_windows("Сохранить?")[0]
        self.session.key(["Tab", "Return"], question)  # "Нет"
        self.assertEqual(self.process.wait(30), 0)
        self.assertEqual(read_bytes(document), b"\r\n")

    def refused_at_start(self):
        """The main window, then a message over it; dismissed, the program ends with 1."""
        self.launch()
        # The main window and the message box both carry the caption "YRN".
        windows = self.session.wait_for_windows("YRN", count=2)
        sizes = sorted(self.session.size(w) for w in windows)
        self.assertEqual(sizes[-1][0], 800, "the main window is on the screen")
        message = min(windows, key=lambda w: self.session.size(w)[0])
        self.session.key(["Return"], message)
        self.assertEqual(self.process.wait(30), 1)

    def test_without_a_key_file_the_window_shows_a_message_then_the_program_ends(self):
        self.refused_at_start()
        # (A desktop's D-Bus may leave its hidden folder in the home, which is this folder.)
        visible = sorted(n for n in os.listdir(self.folder) if not n.startswith("."))
        self.assertEqual(visible, ["lib", "yrn"], "no key file is created")

    def test_a_key_of_zero_bytes_alone_is_refused_at_start(self):
        self.write_key(b"\0" * 8)
        self.refused_at_start()
        self.assertEqual(read_bytes(self.key_path), b"\0" * 8 + b"\r\n")


class CommandLine(ProgramTest):
    def run_program(self, args, display):
        """Runs the program to its end; with display False, with no display to reach."""
        env = dict(self.session.env, HOME=self.folder)
        if not display:
            for name in ("DISPLAY", "WAYLAND_DISPLAY"):
                env.pop(name, None)
        return subprocess.run([self.program, *args], env=env, cwd=self.folder,
                              capture_output=True, timeout=60)

    def test_without_a_display_the_program_says_so_in_one_line_and_ends_with_1(self):
        self.write_key(b"secret")
        cases = {"no display at all": {}, "a display that is not there": {"DISPLAY": ":9999"}}
        for name, variables in cases.items():
            with self.subTest(name):
                env = dict(os.environ, HOME=self.folder, QT_QPA_PLATFORM="xcb", **variables)
                for unset in ("DISPLAY", "WAYLAND_DISPLAY"):
                    if unset not in variables:
                        env.pop(unset, None)
                done = subprocess.run([self.program], env=env, cwd=self.folder,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 1, "no abort, no core dump")
                lines = done.stderr.decode("utf-8").splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("yrn: нет связи с графическим экраном"),
                                lines[0])
                self.assertIn("запустите YRN в графическом сеансе", lines[0])
                self.assertEqual(done.stdout, b"")

    def test_without_a_display_the_font_cache_is_left_whole(self):
        # The font configuration is read while the program reaches for the display. Ending for
        # want of one, it lets that reading finish: cut off, fontconfig leaves its cache half
        # written, and locked for every program.
        def configuration(cache):
            path = cache + ".conf"
            with open(path, "w") as f:
                f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                        f"<fontconfig><dir>/usr/share/fonts</dir><cachedir>{cache}</cachedir>"
                        "</fontconfig>\n")
            return path
        self.write_key(b"secret")
        ours, whole = self.path("font-cache"), self.path("font-cache-made-whole")
        env = dict(os.environ, HOME=self.folder, QT_QPA_PLATFORM="xcb",
                   FONTCONFIG_FILE=configuration(ours))
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        done = subprocess.run([self.program], env=env, cwd=self.folder, capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        subprocess.run(["fc-cache"], env=dict(os.environ, FONTCONFIG_FILE=configuration(whole)),
                       check=True, timeout=60)
        self.assertEqual(sorted(os.listdir(ours)), sorted(os.listdir(whole)))

    def test_help_and_version_answer_in_one_line_with_or_without_a_display(self):
        for display in (False, True):
            for option, start in (("--help", "Использование: yrn"), ("--version", "YRN 1.")):
                with self.subTest(option=option, display=display):
                    done = self.run_program([option], display)
                    self.assertEqual(done.returncode, 0)
                    lines = done.stdout.decode("utf-8").splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(start), lines[0])
                    self.assertEqual(done.stderr, b"")
        self.assertIn("«Файл → Открыть»", self.run_program(["--help"], False).stdout.decode())
        self.assertEqual(self.session.windows(), [], "no window was opened")

    def test_another_argument_gets_one_line_and_the_program_starts_as_usual(self):
        self.write_key(b"secret")
        self.launch(capture=True, args=["notes.txt"])
        window = self.session.wait_for_windows("YRN")[0]
        self.session.request_close(window)
        self.assertEqual(self.process.wait(30), 0)
        ours = [line for line in self.process.stderr.read().decode("utf-8").splitlines()
                if line.startswith("yrn:")]
        self.assertEqual(ours, ["yrn: YRN не принимает аргументов командной строки; файлы "
                                "открываются через «Файл → Открыть»."])
        self.assertFalse(os.path.exists(self.path("notes.txt")), "the argument opens nothing")


class UnderAWindowManager(ProgramTest):
    """The windows as a window manager frames them: a title bar above, a thinner edge below."""

    # The screen's size in pixels, and the environment the program runs in.
    screen = None
    scaled = {}

    def setUp(self):
        if not shutil.which("openbox"):
            self.skipTest("no window manager to frame the windows (apt install openbox)")
        super().setUp()
        if self.screen:
            self.session.close()
            self.session = XSession(*self.screen)
        self.session.env = dict(self.session.env, **self.scaled)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.session.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check = self.session.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        self.session.wait_for(lambda: self.session.x.screen().root.get_full_property(check, 0),
                              "the window manager")

    def tearDown(self):
        super().tearDown()
        self.manager.terminate()
        self.manager.wait(10)

    def client(self, caption):
        """The program's window of that caption (below the frame that the manager made)."""
        def search():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    f"^{caption}$"], env=self.session.env,
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None
        return self.session.x.create_resource_object(
            "window", int(self.session.wait_for(search, f"window '{caption}'")))

    def frame(self, window):
        """The frame's left, top, right and bottom on the screen, once the frame is there."""
        extents = self.session.x.intern_atom("_NET_FRAME_EXTENTS")
        prop = window.get_full_property(extents, 0)
        if not prop:
            return None
        left, right, top, bottom = prop.value
        at = self.session.x.screen().root.translate_coords(window, 0, 0)
        size = window.get_geometry()
        return (at.x - left, at.y - top, at.x + size.width + right, at.y + size.height + bottom)

    def frame_offset(self, window):
        """How far the frame's centre is from the screen's, once the frame is there."""
        frame = self.frame(window)
        if not frame:
            return None
        screen = self.session.x.screen().root.get_geometry()
        return ((frame[0] + frame[2]) / 2 - screen.width / 2,
                (frame[1] + frame[3]) / 2 - screen.height / 2)

    def assert_frame_centred(self, window, what):
        # The program moves a window once the manager has framed it.
        deadline = time.monotonic() + 10
        offset = None
        while time.monotonic() < deadline:
            offset = self.frame_offset(window)
            if offset and abs(offset[0]) <= 1 and abs(offset[1]) <= 1:
                return
            time.sleep(0.05)
        self.fail(f"the frame of {what} is off the screen's centre by {offset}")

    def assert_main_window_placed(self, window):
        self.assert_frame_centred(window, "the main window")

    def test_the_main_window_and_the_dialogs_have_their_frames_centred(self):
        self.write_key(b"secret")
        self.launch()
        window = self.client("YRN")
        self.assert_main_window_placed(window)
        self.session.key(["F1"], window)
        about = self.client("YRN о программе")
        self.assert_frame_centred(about, "the About box")
        self.session.key(["space"], about)  # "Ок" has the focus
        # Шифр → Ключ: before a document only Файл, Шифр and Справка can be chosen, and of
        # Шифр's items only Ключ.
        self.session.key(["alt", "Right", "Down", "Return"], window)
        self.assert_frame_centred(self.client("Ключ"), "the key dialog")


class AtScaleTwo(UnderAWindowManager):
    """A 1600 x 1200 screen at scale 2 holds 800 x 600 of the program's pixels: less than the main
    window's client area and menu bar."""
    screen = (1600, 1200)
    scaled = {"QT_SCALE_FACTOR": "2"}

    def assert_main_window_placed(self, window):
        """Made smaller to fit: its frame inside the screen, the title bar on it."""
        root = self.session.x.screen().root.get_geometry()
        deadline = time.monotonic() + 10
        frame = None
        while time.monotonic() < deadline:
            frame = self.frame(window)
            if frame and frame[0] >= 0 and frame[1] >= 0 and frame[2] <= root.width and \
                    frame[3] <= root.height:
                return
            time.sleep(0.05)
        self.fail(f"the main window's frame at {frame} is not inside {root.width} x {root.height}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
