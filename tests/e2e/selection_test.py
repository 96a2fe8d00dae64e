# SPDX-License-Identifier: GPL-3.0-or-later
"""The X11 primary selection of the real program, read as another program reads it: the text that
is selected now, and nothing once the selection has ended (collapsed, typed over, deleted, the
text replaced by the transform, by Open or by New, the key dialog closed, the program ended),
while what Copy put on the clipboard stays there. Programs that stall the transfer of a large
selection share one copy of it."""

import os
import resource
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import atspi  # noqa: E402
from programtest import ProgramTest, read_bytes, virtual_kib  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.ext import xfixes  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

FIRST, SECOND = "первая строка", "вторая строка"
PLAIN = FIRST + "\r\n" + SECOND
# With a Cyrillic key the encrypted text is mostly control codes.
KEY = "ж".encode("cp1251")
CRYPT = "Зашифровать / расшифровать"


def cp1251(text):
    return text.encode("cp1251")


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def shown(data):
    """What the editor shows of a file's bytes: Windows-1251, with 0x98 as U+0098."""
    return "".join("\u0098" if b == 0x98 else bytes([b]).decode("cp1251") for b in data)


class OwnerWatch:
    """Every owner that a selection passes to, seen by an X client of its own."""

    def __init__(self, display_name, selection):
        self.x = display.Display(display_name)
        self.x.xfixes_query_version()
        window = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.x.xfixes_select_selection_input(window, selection,
                                             xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.x.sync()

    def owners(self):
        """The owners' window ids (0 for nobody) since the last call, in order."""
        self.x.sync()
        code, sub = self.x.extension_event.SetSelectionOwnerNotify
        found = []
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type == code and event.sub_code == sub:
                found.append(getattr(event.owner, "id", event.owner))
        return found

    def close(self):
        self.x.close()


class PrimarySelection(ProgramTest):
    def setUp(self):
        super().setUp()
        self.a11y = atspi.bus()
        self.session.env = dict(self.session.env, **self.a11y.env)
        self.write_key(KEY)
        self.x = self.session.x
        self.atoms = {name: self.x.intern_atom(name) for name in (
            "PRIMARY", "CLIPBOARD", "CLIPBOARD_MANAGER", "UTF8_STRING", "YRN_TEST_SELECTION")}
        self.document = self.path("doc.txt")
        with open(self.document, "wb") as f:
            f.write(cp1251(PLAIN + "\r\n"))

    def read(self, selection="PRIMARY"):
        """The text of `selection` as another X client reads it: None when nobody owns it or its
        owner refuses it, "" for an answer without text."""
        name = self.atoms[selection]
        target = self.atoms["YRN_TEST_SELECTION"]
        if self.x.get_selection_owner(name) == X.NONE:
            return None
        window = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            window.convert_selection(name, self.atoms["UTF8_STRING"], target, X.CurrentTime)
            self.x.flush()
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                while self.x.pending_events():
                    event = self.x.next_event()
                    if event.type == X.SelectionNotify and event.requestor == window:
                        if event.property == X.NONE:
                            return None
                        prop = window.get_full_property(target, X.AnyPropertyType)
                        return prop.value.decode("utf-8") if prop else ""
                time.sleep(0.02)
            raise AssertionError(f"no answer for {selection}")
        finally:
            window.destroy()
            self.x.flush()

    def requested(self, x, window, target):
        """Asks for the primary selection into `target` on `window` of the X client `x`, as its
        UTF-8 text; the owner's answer: the property it wrote the answer to, or None."""
        window.convert_selection(self.atoms["PRIMARY"], self.atoms["UTF8_STRING"], target,
                                 X.CurrentTime)
        x.flush()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            while x.pending_events():
                event = x.next_event()
                if event.type == X.SelectionNotify and event.requestor == window:
                    return None if event.property == X.NONE else event.property
            time.sleep(0.02)
        raise AssertionError("no answer to the request")

    def read_incrementally(self):
        """The primary selection's text read whole, in the pieces of an incremental transfer."""
        x = display.Display(self.session.name)
        try:
            window = x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                   event_mask=X.PropertyChangeMask)
            target = x.intern_atom("YRN_TEST_WHOLE")
            incr = x.intern_atom("INCR")
            if self.requested(x, window, target) is None:
                return None
            first = window.get_full_property(target, X.AnyPropertyType)
            if first.property_type != incr:
                return first.value.decode("utf-8")
            window.delete_property(target)
            x.flush()
            data = bytearray()
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                event = x.next_event()
                if (event.type != X.PropertyNotify or event.atom != target
                        or event.state != X.PropertyNewValue):
                    continue
                piece = window.get_full_property(target, X.AnyPropertyType)
                window.delete_property(target)
                x.flush()
                if not piece.value:
                    return data.decode("utf-8")
                data += piece.value
            raise AssertionError("the transfer did not end")
        finally:
            x.close()

    def served(self, expected, what):
        """Waits until the primary selection serves `expected` (None: nothing)."""
        self.session.wait_for(lambda: self.read() == expected, what, timeout=10)

    def answer_file(self, title, path):
        """Answers the file dialog `title` with `path`, typed after the proposed name is erased
        key by key: selecting the name would make it the primary selection."""
        dialog = self.session.wait_for_windows(title)[0]
        self.session.key(["End"] + ["BackSpace"] * 40, dialog)
        self.session.type(path)
        self.session.key(["Return"])
        self.session.gone(title)
        return self.session.wait_for_windows("YRN - " + path)[0]

    def open_document(self, window, path):
        self.session.key(["ctrl+o"], window)
        return self.answer_file("Открыть", path)

    def choose(self, item):
        """Chooses a menu item as a screen reader does, by its "Press" action; it has run when
        this returns."""
        roles = self.a11y.pyatspi
        found = self.session.wait_for(
            lambda: (lambda app: app and self.a11y.find(app, roles.ROLE_MENU_ITEM, item))(
                self.a11y.application(self.process.pid)),
            f"the menu item '{item}' on the accessibility bus")
        actions = found[0].queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        actions.doAction(names.index("Press"))

    def test_the_selection_is_served_while_it_lasts(self):
        window = self.open_document(self.start(), self.document)
        width, height = self.session.size(window)
        # Below the two lines of text: the end of the last line.
        below = (width // 2, height // 2)

        def keys(*names):
            return lambda: self.session.key(list(names))

        def click(button):
            return lambda: self.session.click(window, *below, button=button)

        steps = [
            ("the first line", keys("ctrl+Home", "shift+End"), FIRST),
            ("extended by a line: the text served grows with it", keys("shift+Down"), PLAIN),
            ("collapsed by an arrow key", keys("Right"), None),
            ("the whole text", keys("ctrl+a"), PLAIN),
            ("collapsed by a click", click(1), None),
            ("the first line again", keys("ctrl+Home", "shift+End"), FIRST),
            ("typed over", lambda: self.session.type("x"), None),
            ("the typed letter", keys("shift+Home"), "x"),
            ("deleted", keys("Delete"), None),
            ("the last line", keys("ctrl+End", "shift+Home"), SECOND),
            # A middle click pastes the selection where it clicks, then nothing is selected.
            ("pasted with a middle click", click(2), None),
            ("the whole changed text", keys("ctrl+a"), "\r\n" + SECOND + SECOND),
        ]
        for what, action, expected in steps:
            action()
            self.served(expected, what)

    def test_nothing_of_the_plain_text_stays_after_the_transform_open_or_new(self):
        window = self.open_document(self.start(), self.document)
        self.session.key(["ctrl+a", "ctrl+c"], window)
        self.served(PLAIN, "the whole text")
        self.session.wait_for(lambda: self.read("CLIPBOARD") == PLAIN, "the copy on the clipboard")

        self.choose(CRYPT)
        self.served(None, "nothing once the text is encrypted")
        self.session.key(["ctrl+s"])
        encrypted = xor(cp1251(PLAIN), KEY)
        self.session.wait_for(lambda: read_bytes(self.document) == encrypted + b"\r\n",
                              "the encrypted text saved")
        self.assertIsNone(self.read(), "nothing after the save either")
        self.assertEqual(self.read("CLIPBOARD"), PLAIN, "what was copied stays on the clipboard")
        # A selection made now is served as before: the encrypted text.
        self.session.key(["ctrl+a"])
        self.served(shown(encrypted), "the encrypted text")

        self.choose(CRYPT)
        self.served(None, "nothing once the text is decrypted")
        self.session.key(["ctrl+s", "ctrl+a"])
        self.served(PLAIN, "the decrypted text")
        self.session.wait_for(lambda: read_bytes(self.document) == cp1251(PLAIN + "\r\n"),
                              "the decrypted text saved")

        other = self.path("other.txt")
        with open(other, "wb") as f:
            f.write(cp1251("другой файл\r\n"))
        window = self.open_document(window, other)
        self.served(None, "nothing once another file is open")
        self.session.key(["ctrl+a"])
        self.served("другой файл", "the other file's text")

        new = self.path("new.txt")
        self.session.key(["ctrl+n"], window)
        self.answer_file("Создать", new)
        self.served(None, "nothing once a new file is made")
        self.session.type("новый")
        self.session.key(["ctrl+a"])
        self.served("новый", "the new file's text")
        self.assertEqual(self.read("CLIPBOARD"), PLAIN)

    def test_programs_that_stall_a_transfer_share_one_copy_of_the_selection(self):
        # A selection too large for one transfer: each program that asks for it is sent it in
        # pieces, and these never ask for the next piece, holding what they were sent.
        big = self.path("big.txt")
        line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
        text = line * (32 * 1024 * 1024 // len(line.encode("utf-8")))
        with open(big, "wb") as f:
            f.write(cp1251(text))
        window = self.open_document(self.start(), big)
        self.session.key(["ctrl+a"], window)
        self.session.wait_for(lambda: self.x.get_selection_owner(self.atoms["PRIMARY"]) != X.NONE,
                              "the whole text selected")
        # Memory enough for the text to be taken once and served, not for a copy per program.
        limit = (virtual_kib(self.process.pid) + 5 * len(text.encode("utf-8")) // 1024) * 1024
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        stalled = []
        try:
            for i in range(8):
                x = display.Display(self.session.name)
                stalled.append(x)
                stall = x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                      event_mask=X.PropertyChangeMask)
                target = x.intern_atom(f"YRN_TEST_STALLED_{i}")
                self.assertIsNotNone(self.requested(x, stall, target), f"program {i} is served")
                answer = stall.get_property(target, X.AnyPropertyType, 0, 1)
                self.assertEqual(answer.property_type, x.intern_atom("INCR"),
                                 "in pieces, which this program does not ask for")
            # Meanwhile a ninth reads it all, the program going on.
            self.assertEqual(self.read_incrementally(), text[:-2], "the whole text")
            self.assertIsNone(self.process.poll(), "the program goes on")
        finally:
            for x in stalled:
                x.close()
        # A selection made after is served as it is now.
        resource.prlimit(self.process.pid, resource.RLIMIT_AS,
                         (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        self.session.key(["ctrl+Home", "shift+End"], window)
        self.served(line[:-2], "the first line")

    def test_the_key_is_not_served_once_the_key_dialog_has_closed(self):
        self.start()
        self.choose("Ключ")
        dialog = self.session.wait_for_windows("Ключ")[0]
        self.session.key(["ctrl+a"], dialog)
        self.served(KEY.decode("cp1251"), "the key")
        self.session.key(["Escape"], dialog)
        self.session.gone("Ключ")
        self.served(None, "nothing once the dialog has closed")

    def test_another_programs_selection_is_left_alone(self):
        window = self.open_document(self.start(), self.document)
        self.session.key(["ctrl+a"], window)
        self.served(PLAIN, "the whole text")
        watch = OwnerWatch(self.session.name, self.atoms["PRIMARY"])
        try:
            # Another program takes the selection. The program's own selection ends, its text
            # is typed in, replaced as a whole and opened again ...
            other = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            other.set_selection_owner(self.atoms["PRIMARY"], X.CurrentTime)
            self.x.sync()
            self.session.key(["Right"])
            self.session.type("y")
            self.choose(CRYPT)
            self.session.key(["ctrl+s"])
            encrypted = xor(cp1251(PLAIN + "y"), KEY)
            self.session.wait_for(lambda: read_bytes(self.document) == encrypted + b"\r\n",
                                  "the encrypted text saved")
            self.open_document(window, self.document)
            # ... until a new selection of the program takes it over.
            self.session.key(["ctrl+a"])
            self.served(shown(encrypted), "the encrypted text, selected")
            owners = watch.owners()
        finally:
            watch.close()
        program = self.x.get_selection_owner(self.atoms["PRIMARY"]).id
        self.assertEqual(owners, [other.id, program],
                         "the selection went from the other program to the new selection only")

    def test_at_exit_a_clipboard_manager_gets_the_copy_and_no_selection(self):
        window = self.open_document(self.start(), self.document)
        self.session.key(["ctrl+a", "ctrl+c", "ctrl+Home", "shift+End"], window)
        self.served(FIRST, "the first line")
        self.session.wait_for(lambda: self.read("CLIPBOARD") == PLAIN, "the copy on the clipboard")
        # A clipboard manager: asked to save the selections when a program ends, it takes what
        # it can, as a manager that keeps both the clipboard and the selection does.
        manager = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        manager.set_selection_owner(self.atoms["CLIPBOARD_MANAGER"], X.CurrentTime)
        self.x.sync()
        self.session.key(["ctrl+q"])
        deadline = time.monotonic() + 20
        request = None
        while request is None and time.monotonic() < deadline:
            while request is None and self.x.pending_events():
                event = self.x.next_event()
                if (event.type == X.SelectionRequest
                        and event.selection == self.atoms["CLIPBOARD_MANAGER"]):
                    request = event
            time.sleep(0.02)
        self.assertIsNotNone(request, "the program offered its selections to the manager")
        try:
            primary, clipboard = self.read(), self.read("CLIPBOARD")
        finally:
            reply = xevent.SelectionNotify(time=request.time, requestor=request.requestor,
                                           selection=request.selection, target=request.target,
                                           property=request.property)
            request.requestor.send_event(reply)
            self.x.flush()
        self.assertIsNone(primary, "no text of the selection is handed over")
        self.assertEqual(clipboard, PLAIN, "what was copied is")
        self.assertEqual(self.process.wait(30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
