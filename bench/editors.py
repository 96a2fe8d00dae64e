# SPDX-License-Identifier: GPL-3.0-or-later
"""The editors measured side by side, and how each is started with a document open: YRN from a
program folder of its own (its key file beside it) through its open dialog, as a user opens a
file; the peers with the file on their command line."""

import os
import shutil
import signal
import subprocess


class Editor:
    name = ""
    encoding = "utf-8"
    # The mouse button that moves a scroll bar straight to the place clicked.
    jump_button = 1

    def __init__(self):
        self.process = None

    def launch(self, session, env, folder, document):
        """Starts the program with `document` open; returns its main window once it shows the
        document."""
        raise NotImplementedError

    def stop(self, session):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.process = None

    def _spawn(self, command, env, folder):
        self.process = subprocess.Popen(command, env=dict(env, HOME=folder), cwd=folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _window_showing(self, session, document, timeout):
        name = os.path.basename(document)

        def shown():
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.name} ended with {self.process.returncode}")
            return [w for w, caption in session.windows() if name in caption]
        return session.wait_for(shown, f"{self.name} showing {name}", timeout)[0]


class Yrn(Editor):
    name = "YRN"
    encoding = "cp1251"
    jump_button = 2  # Qt: the middle button; the left one pages

    def __init__(self, program, name="YRN"):
        super().__init__()
        self.name = name
        self.program = program
        self.linked = _linked(program)

    def launch(self, session, env, folder, document):
        home = os.path.join(folder, self.name.replace(" ", "-").lower())
        if not os.path.exists(home):
            os.mkdir(home)
            shutil.copy(self.program, os.path.join(home, "yrn"))
            with open(os.path.join(home, "key.log"), "wb") as f:
                f.write(b"key\r\n")
        # Libraries that the program finds beside itself (a relative run path) are not beside
        # the copy: it is pointed at them.
        own = os.path.dirname(os.path.realpath(self.program)) + os.sep
        beside = sorted({os.path.dirname(p) for p in self.linked.values() if p.startswith(own)})
        if beside:
            env = dict(env, LD_LIBRARY_PATH=":".join(beside))
        self._spawn([os.path.join(home, "yrn")], env, home)
        window = session.wait_for_windows("YRN", timeout=60)[0]
        session.key(["ctrl+o"], window)
        # The moment the file was chosen: Open's own time starts there.
        self.chosen = session.choose_file("Открыть", document, timeout=60)
        return session.wait_for_windows("YRN - " + document, timeout=300)[0]

    def editor_library(self):
        return next((p for name, p in self.linked.items() if "qscintilla" in name), "?")


def _linked(program):
    """The shared libraries the program loads, by name, as the dynamic linker finds them."""
    found = {}
    listing = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if arrow and rest.startswith("/"):
            found[name] = rest.split(" (")[0]
    return found


class FeatherPad(Editor):
    name = "featherpad"
    jump_button = 2

    def launch(self, session, env, folder, document):
        # Standalone: not handed over to another instance found on the session bus.
        self._spawn(["featherpad", "--standalone", document], env, folder)
        return self._window_showing(session, document, 300)


class L3afpad(Editor):
    name = "l3afpad"
    jump_button = 1  # GTK 3: the primary button warps the slider

    def launch(self, session, env, folder, document):
        # A scroll bar that stays on the screen, not one shown only under the pointer.
        self._spawn(["l3afpad", document], dict(env, GTK_OVERLAY_SCROLLING="0"), folder)
        return self._window_showing(session, document, 300)


def available(program, before=None):
    """YRN and the peers installed here; `before`, another build of YRN to set beside it."""
    editors = [Yrn(program)]
    if before:
        editors.append(Yrn(before, "YRN before"))
    for peer in (FeatherPad, L3afpad):
        if shutil.which(peer.name):
            editors.append(peer())
    return editors
