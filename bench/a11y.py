# SPDX-License-Identifier: GPL-3.0-or-later
"""Accessibility turned on for programs on a private X server: a D-Bus session, at-spi2-core's
accessibility bus, and a listening client (a11y_listener.py) whose received events are counted."""

import collections
import os
import queue
import subprocess
import threading
import time

from sessionbus import start_session_bus  # tests/e2e, on the path

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
LISTENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_listener.py")


class Accessibility:
    def __init__(self, env):
        """`env` is the X session's environment; self.env adds the buses and the switches that
        make Qt and GTK programs accessible."""
        self.processes = []
        self.counts = collections.Counter()
        self.answers = queue.Queue()
        self._lock = threading.Lock()
        bus, address = start_session_bus(env)
        self.processes.append(bus)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_ACCESSIBILITY="1")
        self.env.pop("NO_AT_BRIDGE", None)
        self._start([LAUNCHER, "--launch-immediately", "--a11y=1"], self.env)
        self._wait_for_bus()
        self._set_enabled()
        self.listener = self._start(["/usr/bin/python3", LISTENER], self.env,
                                    stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        if self.listener.stdout.readline().strip() != b"ready":
            raise RuntimeError("the accessibility client did not start")
        threading.Thread(target=self._count, daemon=True).start()

    def _start(self, command, env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL):
        process = subprocess.Popen(command, env=env, stdout=stdout, stdin=stdin,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def _call(self, *arguments):
        return subprocess.run(["dbus-send", "--session", "--print-reply", *arguments],
                              env=self.env, capture_output=True, timeout=10)

    def _wait_for_bus(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self._call("--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Bus.GetAddress").returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("the accessibility bus did not start")

    def _set_enabled(self):
        """What a desktop's accessibility switch does; GTK programs look at it."""
        for name in ("IsEnabled", "ScreenReaderEnabled"):
            self._call("--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                       f"string:{name}", "variant:boolean:true")

    def _count(self):
        for line in self.listener.stdout:
            event = line.decode().strip()
            if event.startswith("caret "):
                self.answers.put(event)
                continue
            with self._lock:
                self.counts[event] += 1

    def put_caret(self, pid, share, timeout=300):
        """Puts the caret of the program's text control at `share` of its text, through the
        reader's interface; returns the offset."""
        self.listener.stdin.write(f"caret {pid} {share}\n".encode())
        self.listener.stdin.flush()
        answer = self.answers.get(timeout=timeout)
        if not answer.split()[1].isdigit():
            raise RuntimeError(answer)
        return int(answer.split()[1])

    def taken(self):
        """The events received since the last call, by type, and starts counting afresh."""
        time.sleep(0.3)  # the last events of a run are still on their way
        with self._lock:
            counts, self.counts = self.counts, collections.Counter()
        return counts

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

