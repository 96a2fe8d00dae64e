# SPDX-License-Identifier: GPL-3.0-or-later
"""A private D-Bus session bus, as a desktop session has one."""

import subprocess


def start_session_bus(env):
    """Starts a session bus in a process group of its own, so that what it starts on demand can
    be ended with it: the bus's process and its address."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, start_new_session=True)
    address = daemon.stdout.readline().strip()
    if not address:
        raise RuntimeError("the D-Bus session did not start")
    return daemon, address
