# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of the real program on a real X server, through the accessibility
bus: the kind and name of each window, the names of the text boxes, the key box's caption."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import atspi  # noqa: E402
from programtest import ProgramTest  # noqa: E402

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
