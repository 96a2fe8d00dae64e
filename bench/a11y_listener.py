# SPDX-License-Identifier: GPL-3.0-or-later
"""An accessibility client, as a screen reader is one: it registers for the text and caret
events of every application, so that the applications produce them and the bus delivers them,
and it writes one line for each event it receives."""

import sys

import pyatspi


def received(event):
    sys.stdout.write(event.type + "\n")
    sys.stdout.flush()


pyatspi.Registry.registerEventListener(received, "object:text-changed",
                                       "object:text-caret-moved")
print("ready", flush=True)
pyatspi.Registry.start()
