# SPDX-License-Identifier: GPL-3.0-or-later
"""The X11 primary selection of the real program: another program that asks for it gets the text
that was selected, also after the selection was typed over or the document was closed."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest  # noqa: E402
from Xlib import X, Xatom  # noqa: E402


class PrimarySelection(ProgramTest):
    def primary(self):
        """The primary selection's text as another X client reads it, or None when nobody owns
        it."""
        x = self.session.x
        primary = x.intern_atom("PRIMARY")
        utf8 = x.intern_atom("UTF8_STRING")
        target = x.intern_atom("YRN_TEST_SELECTION")
        if x.get_selection_owner(primary) == X.NONE:
            return None
        window = x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            window.convert_selection(primary, utf8, target, X.CurrentTime)
            x.flush()
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                while x.pending_events():
                    event = x.next_event()
                    if event.type == X.SelectionNotify:
                        if event.property == X.NONE:
                            return None
                        prop = window.get_full_property(target, X.AnyPropertyType)
                        return prop.value.decode("utf-8") if prop else ""
                time.sleep(0.02)
            raise AssertionError("no answer for the primary selection")
        finally:
            window.destroy()
            x.flush()

    def test_the_selected_text_is_served_as_it_was_selected(self):
        self.write_key(b"key")
        document = self.path("doc.txt")
        with open(document, "wb") as f:
            f.write("первая строка\r\nвторая строка\r\n".encode("cp1251"))
        window = self.start()
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", document)
        self.session.wait_for_windows("YRN - " + document)

        self.session.key(["ctrl+Home", "shift+End"])
        self.session.wait_for(lambda: self.primary() == "первая строка", "the first line")
        # Extended by a line: the text served grows with it.
        self.session.key(["shift+Down"])
        self.session.wait_for(lambda: self.primary() == "первая строка\r\nвторая строка",
                              "two lines")
        # Typed over: the text that was selected is still what a middle click would paste.
        self.session.type("x")
        time.sleep(0.3)
        self.assertEqual(self.primary(), "первая строка\r\nвторая строка")
        # Select all of the changed text.
        self.session.key(["ctrl+a"])
        self.session.wait_for(lambda: self.primary() == "x", "the whole text")


if __name__ == "__main__":
    unittest.main(verbosity=2)
