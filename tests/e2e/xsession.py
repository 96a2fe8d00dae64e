# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X server (Xvfb) for end-to-end runs of the real program, and the few window
operations the runs need: find a window by its caption, read its size, close it politely."""

import os
import shutil
import subprocess
import time

from Xlib import X, Xatom, display, protocol


def _legacy_keysym(ch):
    """X's keysym for a Cyrillic letter: 0x600 plus the letter's KOI8-R byte."""
    if ch == "№":
        return 0x6b0
    return 0x600 + ch.encode("koi8_r")[0]


class XSession:
    def __init__(self, width=1280, height=1024):
        if not shutil.which("Xvfb"):
            raise RuntimeError("Xvfb is not installed")
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.x = display.Display(self.name)
        self._map_cyrillic()
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")

    def close(self):
        self.x.close()
        self.server.terminate()
        self.server.wait(10)

    def windows(self):
        """Mapped top-level windows as (window, caption) pairs."""
        found = []
        net_name = self.x.intern_atom("_NET_WM_NAME")
        utf8 = self.x.intern_atom("UTF8_STRING")
        for child in self.x.screen().root.query_tree().children:
            try:
                if child.get_attributes().map_state != X.IsViewable:
                    continue
                prop = child.get_full_property(net_name, utf8)
                caption = prop.value.decode("utf-8") if prop else (child.get_wm_name() or "")
            except Exception:  # the window went away meanwhile
                continue
            found.append((child, caption))
        return found

    def wait_for(self, condition, what, timeout=30, interval=0.05):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = condition()
            if result:
                return result
            time.sleep(interval)
        shot = os.environ.get("YRN_FAILURE_SCREENSHOT")
        if shot:
            self.screenshot(shot)
        raise AssertionError(f"timed out waiting for {what}")

    def wait_for_windows(self, caption, count=1, timeout=30):
        return self.wait_for(
            lambda: (lambda w: w if len(w) >= count else None)(
                [win for win, name in self.windows() if name == caption]),
            f"{count} window(s) '{caption}'", timeout)

    @staticmethod
    def size(window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height

    def request_close(self, window):
        """What a window manager does for the close box: WM_DELETE_WINDOW."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def key(self, keys, window=None):
        """Types keys as the keyboard would, into `window` once it has the focus."""
        command = ["xdotool"]
        if window is not None:
            command += ["windowfocus", "--sync", str(window.id)]
        subprocess.run(command + ["key"] + keys, env=self.env, check=True, timeout=30)

    def click(self, window, x, y, button=1):
        """Clicks `button` at (x, y) inside `window`, as the mouse would."""
        subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(x),
                        str(y), "click", str(button)], env=self.env, check=True, timeout=30)

    def menu(self, top, item):
        """Chooses a menu item with the keyboard: Alt, then the top menu's and the item's places
        among the choosable ones (0 for the first)."""
        self.key(["alt"] + ["Right"] * top + ["Down"] + ["Down"] * item + ["Return"])

    def gone(self, caption, timeout=30):
        self.wait_for(lambda: not [w for w, name in self.windows() if name == caption],
                      f"window '{caption}' to close", timeout)

    def choose_file(self, title, path, timeout=30):
        """Answers the file dialog titled `title` with `path`, as a user types it, and waits for
        the dialog to close; returns the moment the answer was sent (time.perf_counter)."""
        dialog = self.wait_for_windows(title, timeout=timeout)[0]
        self.key(["ctrl+a"], dialog)
        self.type(path)
        sent = time.perf_counter()
        self.key(["Return"])
        self.gone(title, timeout)
        return sent

    def type(self, text):
        """Types text into the window that has the keyboard."""
        subprocess.run(["xdotool", "type", "--delay", "15", text], env=self.env, check=True,
                       timeout=60)

    def _map_cyrillic(self):
        """Puts every Cyrillic letter on a key of its own, before any program starts. Otherwise
        xdotool lends one spare key to each letter in turn, and a program that reads a key event
        after the key was lent to the next letter sees the wrong letter."""
        first = self.x.display.info.min_keycode
        rows = self.x.get_keyboard_mapping(first, self.x.display.info.max_keycode - first + 1)
        # Keys that hold nothing, then the keypad's, which no test presses.
        spare = [first + i for i, row in enumerate(rows) if not any(row)]
        spare += [first + i for i, row in enumerate(rows) if row and 0xff80 <= row[0] <= 0xffbd]
        letters = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя№"
        if len(spare) < len(letters):
            raise RuntimeError("not enough spare keys for the Cyrillic letters")
        for keycode, letter in zip(spare, letters):
            keysyms = [_legacy_keysym(letter), _legacy_keysym(letter.upper())]
            self.x.change_keyboard_mapping(keycode, [keysyms + [0] * 6])
        self.x.sync()

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)
