# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's windows as a screen reader reads them: a private D-Bus session with at-spi2-core's
accessibility bus, and pyatspi to walk the tree of the program's windows and controls.

One bus serves the whole test process (pyatspi connects once); programs started with `env`
register on it."""

import atexit
import os
import shutil
import signal
import subprocess
import tempfile
import time

from sessionbus import start_session_bus

_bus = None


class AccessibilityBus:
    def __init__(self):
        # A folder of its own for the buses' sockets: other sessions on the machine keep theirs.
        self.runtime = tempfile.mkdtemp(prefix="yrn-atspi-")
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        base["XDG_RUNTIME_DIR"] = self.runtime
        # The accessibility bus and its registry are started by the session bus on demand; all
        # of them in one process group, ended together.
        self.daemon, address = start_session_bus(base)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": self.runtime,
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}
        self._switch_on(dict(base, **self.env))
        os.environ.update(self.env)
        import pyatspi  # connects to the bus named in the environment
        self.pyatspi = pyatspi

    @staticmethod
    def _switch_on(env):
        """What a desktop's accessibility switch does, once the accessibility bus is up."""
        def call(*arguments):
            return subprocess.run(["dbus-send", "--session", "--print-reply",
                                   "--dest=org.a11y.Bus", "/org/a11y/bus", *arguments],
                                  env=env, capture_output=True, timeout=10).returncode
        deadline = time.monotonic() + 30
        while call("org.a11y.Bus.GetAddress") != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus did not start")
            time.sleep(0.1)
        for name in ("IsEnabled", "ScreenReaderEnabled"):
            call("org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                 f"string:{name}", "variant:boolean:true")

    def close(self):
        try:
            os.killpg(self.daemon.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.daemon.wait(10)
        self.daemon.stdout.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def application(self, pid):
        """The accessible application of the process `pid`, or None before it has registered."""
        for app in self.pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        return None

    def find(self, node, role, name=None, showing=False):
        """The descendants of `node` with `role` (and `name`), in tree order."""
        found = []
        for child in node:
            if child is None:
                continue
            try:
                if (child.getRole() == role and (name is None or child.name == name)
                        and (not showing
                             or child.getState().contains(self.pyatspi.STATE_SHOWING))):
                    found.append(child)
                found += self.find(child, role, name, showing)
            except Exception:  # a child that went away while the tree was walked (a view refilled)
                continue
        return found

    def window(self, pid, role, name):
        """The top-level window of the application `pid` with `role` and `name`, or None."""
        app = self.application(pid)
        if app is None:
            return None
        for child in app:
            if child is not None and child.getRole() == role and child.name == name:
                return child
        return None


def bus():
    """The test process's accessibility bus, started on first use."""
    global _bus
    if _bus is None:
        _bus = AccessibilityBus()
        atexit.register(_bus.close)
    return _bus
