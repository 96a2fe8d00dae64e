# SPDX-License-Identifier: GPL-3.0-or-later
"""A private D-Bus session bus, as a desktop session has one."""

import subprocess


def start_session_bus(env, user=None):
    """Starts a session bus in a process group of its own, so that what it starts on demand can
    be ended with it: the bus's process and its address. Given a user id, the bus is that user's
    (with its group of the same number), as is everything it starts."""
    ids = {} if user is None else {"user": user, "group": user, "extra_groups": []}
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, start_new_session=True, **ids)
    address = daemon.stdout.readline().strip()
    if not address:
        raise RuntimeError("the D-Bus session did not start")
    return daemon, address
