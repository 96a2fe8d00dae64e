# SPDX-License-Identifier: GPL-3.0-or-later
"""An accessibility client, as a screen reader is one: it registers for the text and caret
events of every application, so that the applications produce them and the bus delivers them,
and it writes one line for each event it receives. On its standard input it takes "caret PID
SHARE": it puts the caret of the text control of the program PID at that share of its text, as
a reader's user may, and answers "caret OFFSET"."""

import sys

import pyatspi
from gi.repository import GLib


def received(event):
    sys.stdout.write(event.type + "\n")
    sys.stdout.flush()


def text_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            found = pyatspi.findDescendant(
                app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT)
            if found is not None:
                return found.queryText()
    raise RuntimeError(f"no text control in the program {pid}")


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    words = line.split()
    try:
        if words[0] == "caret":
            text = text_of(int(words[1]))
            offset = int(text.characterCount * float(words[2]))
            text.setCaretOffset(offset)
            print(f"caret {offset}", flush=True)
    except Exception as error:  # told to the bench, which stops that measure
        print(f"caret failed {error!r}", flush=True)
    return True


pyatspi.Registry.registerEventListener(received, "object:text-changed",
                                       "object:text-caret-moved")
GLib.io_add_watch(sys.stdin, GLib.IO_IN, command)
print("ready", flush=True)
pyatspi.Registry.start()
