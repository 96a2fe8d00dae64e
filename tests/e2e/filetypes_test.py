# SPDX-License-Identifier: GPL-3.0-or-later
"""The file types of the real program's open and save dialogs on a real X server: the seven
labels as they stand, and what each type lists, read from the dialog as a screen reader reads it."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import atspi  # noqa: E402
from programtest import ProgramTest  # noqa: E402

LABELS = ["Файлы YRN (*.yrn)", "Текстовые файлы (*.txt)", "Текстовые файлы (*.doc)",
          "Лог файлы (*.log)", "Файлы конфигурации (*.ini)", "Файлы установки (*.inf)",
          "Все файлы (*.*)"]
# "Новый файл" is the name that New and Save As propose; README has no dot either.
FILES = ["Новый файл", "README", "doc.txt", "письмо.yrn"]


class FileTypes(ProgramTest):
    def setUp(self):
        super().setUp()
        self.a11y = atspi.bus()
        self.session.env = dict(self.session.env, **self.a11y.env)
        self.write_key(b"k")
        self.documents = self.path("documents")
        os.mkdir(self.documents)
        for name in FILES:
            with open(os.path.join(self.documents, name), "wb") as f:
                f.write(b"text\r\n")

    def listed(self, dialog):
        """The names in the dialog's file list, sorted."""
        roles = self.a11y.pyatspi
        trees = self.a11y.find(dialog, roles.ROLE_TREE, showing=True)
        if not trees:
            return None
        table = trees[0].queryTable()
        cells = [table.getAccessibleAt(row, 0) for row in range(table.nRows)]
        # A row being filled in while the folder is read has no cell yet: not listed yet.
        if any(cell is None for cell in cells):
            return None
        return sorted(cell.name for cell in cells)

    def listed_once_read(self, dialog, expected, timeout=10):
        """The names listed once they are `expected`, or when time is up: the folder is read in
        the background."""
        deadline = time.monotonic() + timeout
        while (names := self.listed(dialog)) != expected and time.monotonic() < deadline:
            time.sleep(0.1)
        return names

    def type_list(self, dialog):
        """The combo box whose items are file types, and its items' names."""
        roles = self.a11y.pyatspi
        for combo in self.a11y.find(dialog, roles.ROLE_COMBO_BOX):
            items = [item.name for item in self.a11y.find(combo, roles.ROLE_LIST_ITEM)]
            if "Все файлы (*.*)" in items:
                return combo, items
        return None, []

    def choose_last_type(self, combo):
        """Opens the list of types, as a click on it does, and picks the last with the keyboard."""
        actions = combo.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        actions.doAction(names.index("ShowMenu"))
        self.session.key(["End", "Return"])

    def check_dialog(self, shortcut, title):
        window = self.start()
        self.session.key([shortcut], window)
        x_dialog = self.session.wait_for_windows(title)[0]
        dialog = self.session.wait_for(
            lambda: self.a11y.window(self.process.pid, self.a11y.pyatspi.ROLE_DIALOG, title),
            f"the dialog '{title}' on the accessibility bus")
        # Into the folder, as a user types its path.
        self.session.key(["ctrl+a"], x_dialog)
        self.session.type(self.documents + "/")
        self.session.key(["Return"])

        combo, labels = self.type_list(dialog)
        self.assertEqual(labels, LABELS)
        self.assertEqual(combo.name, LABELS[0], "the YRN type is offered first")
        self.assertEqual(self.listed_once_read(dialog, ["письмо.yrn"]), ["письмо.yrn"])

        self.choose_last_type(combo)
        self.session.wait_for(lambda: combo.name == "Все файлы (*.*)", "the last type chosen")
        self.assertEqual(self.listed_once_read(dialog, sorted(FILES)), sorted(FILES))

        self.session.key(["Escape"], x_dialog)
        self.session.gone(title)

    def test_all_files_lists_every_file_in_the_open_dialog(self):
        self.check_dialog("ctrl+o", "Открыть")

    def test_all_files_lists_every_file_in_the_save_dialog(self):
        self.check_dialog("ctrl+n", "Создать")


if __name__ == "__main__":
    unittest.main(verbosity=2)
