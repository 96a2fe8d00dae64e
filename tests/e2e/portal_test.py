# SPDX-License-Identifier: GPL-3.0-or-later
"""The file dialogs where Qt would send them to the desktop portal (QT_QPA_PLATFORMTHEME=
xdgdesktopportal), run by an ordinary user in a desktop session of its own: a private session bus
with xdg-desktop-portal and its GTK backend. The portal refuses a process that cannot be dumped;
the program stays undumpable, and its dialogs still appear and work."""

import glob
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402
from sessionbus import start_session_bus  # noqa: E402

NOBODY = 65534
PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_GTK = "/usr/libexec/xdg-desktop-portal-gtk"
THEME = "libqxdgdesktopportal.so"
# "Сохранить как..." is the fourth item of "Файл", the first top menu.
FILE_MENU, SAVE_AS = 0, 3


class PortalDialogs(ProgramTest):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root can start the program as another user")
        missing = [p for p in (PORTAL, PORTAL_GTK) if not os.path.exists(p)]
        if not glob.glob(f"/usr/lib/*/qt6/plugins/platformthemes/{THEME}"):
            missing.append(THEME)
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        super().setUp()
        self.write_key(b"k")
        runtime = self.path("runtime")
        os.mkdir(runtime, 0o700)
        for top, folders, files in os.walk(self.folder):
            for name in [top] + [os.path.join(top, n) for n in folders + files]:
                os.chown(name, NOBODY, NOBODY)
        os.chmod(self.key_path, 0o600)
        # The portal picks its GTK backend for a GNOME desktop.
        desktop = dict(self.session.env, HOME=self.folder, XDG_RUNTIME_DIR=runtime,
                       XDG_CURRENT_DESKTOP="GNOME")
        self.bus, address = start_session_bus(desktop, user=NOBODY)
        self.session.env = dict(desktop, DBUS_SESSION_BUS_ADDRESS=address,
                                QT_QPA_PLATFORMTHEME="xdgdesktopportal")

    def tearDown(self):
        self.kill()
        try:
            os.killpg(self.bus.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.bus.wait(10)
        self.bus.stdout.close()
        super().tearDown()

    def test_the_portal_serves_the_user_and_the_programs_dialogs_appear_undumpable(self):
        # The portal is live for this user: a request from an ordinary process shows its chooser.
        request = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
             "--object-path", "/org/freedesktop/portal/desktop", "--method",
             "org.freedesktop.portal.FileChooser.OpenFile", "", "Выбор портала", "{}"],
            env=self.session.env, capture_output=True, text=True, timeout=60,
            user=NOBODY, group=NOBODY, extra_groups=[])
        self.assertEqual(request.returncode, 0, request.stderr)
        chooser = self.session.wait_for_windows("Выбор портала")[0]
        self.session.request_close(chooser)
        self.session.gone("Выбор портала")

        self.launch(user=NOBODY)
        window = self.session.wait_for_windows("YRN")[0]
        pid = self.process.pid
        with open(f"/proc/{pid}/maps") as f:
            self.assertIn(THEME, f.read(), "Qt took the portal's platform theme")
        self.assertEqual(os.stat(f"/proc/{pid}/status").st_uid, 0, "still not dumpable")

        document, copy = self.path("doc.txt"), self.path("copy.txt")
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", document)
        self.session.wait_for_windows("YRN - " + document)
        self.assertEqual(read_bytes(document), b"\r\n")

        self.session.type("abc")
        self.session.menu(FILE_MENU, SAVE_AS)
        self.session.choose_file("Сохранить как...", copy)
        window = self.session.wait_for_windows("YRN - " + copy)[0]
        self.assertEqual(read_bytes(copy), b"abc\r\n")

        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", document)
        self.session.wait_for_windows("YRN - " + document)


if __name__ == "__main__":
    unittest.main()
