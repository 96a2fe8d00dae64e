# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of the real program on a real X server, through the accessibility
bus: the kind and name of each window, the names of the text boxes, the key box's caption."""

import os
import queue
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import atspi  # noqa: E402
from programtest import ProgramTest  # noqa: E402

# A screen reader's client that writes a line for each child added to a window of any program:
# the child's name.
CHILDREN_LISTENER = """
import sys
import pyatspi
def added(event):
    if event.type.startswith("object:children-changed:add"):
        try:
            print(event.any_data.name, flush=True)
        except Exception:
            print("?", flush=True)
pyatspi.Registry.registerEventListener(added, "object:children-changed")
print("ready", flush=True)
pyatspi.Registry.start()
"""

# Menu places with a document open: "Шифр" is the fourth top menu, "Ключ" its second item.
CIPHER, KEY = 3, 1


class ScreenReader(ProgramTest):
    def setUp(self):
        super().setUp()
        self.a11y = atspi.bus()
        self.roles = self.a11y.pyatspi
        self.session.env = dict(self.session.env, **self.a11y.env)

    def accessible_window(self, role, name):
        return self.session.wait_for(lambda: self.a11y.window(self.process.pid, role, name),
                                     f"'{name}' on the accessibility bus")

    def labelled_by(self, node):
        names = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == self.roles.RELATION_LABELLED_BY:
                names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        return names

    def test_windows_and_text_boxes_are_told_by_kind_and_name(self):
        self.write_key(b"k")
        window = self.start()
        document = self.path("doc.txt")
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", document)
        window = self.session.wait_for_windows("YRN - " + document)[0]
        main = self.accessible_window(self.roles.ROLE_FRAME, "YRN - " + document)
        editors = self.a11y.find(main, self.roles.ROLE_TEXT)
        self.assertEqual([editor.name for editor in editors], ["Текст"])

        self.session.menu(CIPHER, KEY)
        dialog = self.session.wait_for_windows("Ключ")[0]
        key = self.accessible_window(self.roles.ROLE_DIALOG, "Ключ")
        boxes = self.a11y.find(key, self.roles.ROLE_TEXT)
        self.assertEqual([box.name for box in boxes], ["Ключ"])
        self.assertEqual(self.labelled_by(boxes[0]), ["Максимальная длинна ключа: 256 символов"])
        self.session.key(["Escape"], dialog)
        self.session.gone("Ключ")

        self.session.key(["F1"], window)
        self.session.wait_for_windows("YRN о программе")
        about = self.accessible_window(self.roles.ROLE_DIALOG, "YRN о программе")
        buttons = self.a11y.find(about, self.roles.ROLE_PUSH_BUTTON)
        self.assertEqual([button.name for button in buttons], ["Ок"])

    def test_a_reader_that_read_the_window_first_is_told_of_the_editor(self):
        # The editor is made after the window's first paint: a reader that took in the window
        # before then learns of it when it comes.
        listener = subprocess.Popen([sys.executable, "-c", CHILDREN_LISTENER], env=os.environ,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line.strip()) for line in listener.stdout],
                         daemon=True).start()
        try:
            self.assertEqual(lines.get(timeout=30), "ready")
            self.write_key(b"k")
            self.start()
            added = []
            while "Текст" not in added:
                added.append(lines.get(timeout=30))
        finally:
            listener.kill()
            listener.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
