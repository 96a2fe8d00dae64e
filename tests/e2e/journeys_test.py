# SPDX-License-Identifier: GPL-3.0-or-later
"""Journeys through the real program on a real X server, driven by the keyboard as a user would:
each checks the files on disk byte for byte and the window captions."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from programtest import ProgramTest, read_bytes  # noqa: E402

# Menu places with a document open: "Шифр" is the fourth top menu; its two items.
CIPHER = 3
CRYPT, KEY = 0, 1


def cp1251(text):
    return text.encode("cp1251")


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


class Journeys(ProgramTest):
    def new_document(self, window, path):
        self.session.key(["ctrl+n"], window)
        self.session.choose_file("Создать", path)
        return self.session.wait_for_windows("YRN - " + path)[0]

    def open_document(self, window, path):
        self.session.key(["ctrl+o"], window)
        self.session.choose_file("Открыть", path)
        return self.session.wait_for_windows("YRN - " + path)[0]

    def wait_for_bytes(self, path, expected):
        self.session.wait_for(
            lambda: os.path.exists(path) and read_bytes(path) == expected,
            f"{os.path.basename(path)} to hold {expected[:40]!r}")

    def quit(self, window=None, code=0):
        self.session.key(["ctrl+q"], window)
        self.assertEqual(self.process.wait(30), code)

    def test_a_russian_text_encrypted_saved_reopened_and_decrypted_comes_back_exactly(self):
        key = cp1251("Ключ 2026")
        self.write_key(key)
        document = self.path("письмо.yrn")
        window = self.start()
        self.new_document(window, document)
        self.wait_for_bytes(document, b"\r\n")
        self.session.type("Привет, мир!")
        self.session.key(["Return"])
        self.session.type("Вторая строка; ёЁ №")
        original = cp1251("Привет, мир!\r\nВторая строка; ёЁ №")
        self.session.key(["ctrl+s"])
        self.wait_for_bytes(document, original + b"\r\n")

        self.session.menu(CIPHER, CRYPT)
        self.session.key(["ctrl+s"])
        self.wait_for_bytes(document, xor(original, key) + b"\r\n")
        self.quit()

        window = self.start()
        self.open_document(window, document)
        self.session.menu(CIPHER, CRYPT)
        self.session.key(["ctrl+s"])
        self.wait_for_bytes(document, original + b"\r\n")
        self.quit()

    def test_a_key_saved_in_the_key_dialog_is_used_by_the_next_transform(self):
        self.write_key(b"old")
        document = self.path("doc.txt")
        window = self.start()
        self.new_document(window, document)
        self.session.type("text")

        self.session.menu(CIPHER, KEY)
        dialog = self.session.wait_for_windows("Ключ")[0]
        self.session.key(["ctrl+a"], dialog)
        self.session.type("NEW")
        self.session.key(["Tab", "space"])  # to "Сохранить" and press it
        self.wait_for_bytes(self.key_path, b"NEW\r\n")
        self.assertEqual(os.stat(self.key_path).st_mode & 0o777, 0o644, "permissions kept")
        self.session.key(["Escape"])
        self.session.gone("Ключ")

        window = self.session.wait_for_windows("YRN - " + document)[0]
        self.session.key(["ctrl+a"], window)  # back in the main window
        self.session.menu(CIPHER, CRYPT)
        self.session.key(["ctrl+s"])
        self.wait_for_bytes(document, xor(b"text", b"NEW") + b"\r\n")
        self.quit()

    def test_alt_with_a_letter_types_nothing(self):
        self.write_key(b"key")
        document = self.path("doc.txt")
        window = self.start()
        self.new_document(window, document)
        alts = ["alt+f", "alt+Cyrillic_ef", "alt+shift+f", "alt+1", "alt+period"]
        self.session.type("abc")
        self.session.key(alts + ["d"])
        self.session.key(["ctrl+s"])
        self.wait_for_bytes(document, b"abcd\r\n")

        self.session.menu(CIPHER, KEY)
        dialog = self.session.wait_for_windows("Ключ")[0]
        self.session.key(["End"] + alts + ["x"], dialog)
        self.session.key(["Tab", "space"])  # to "Сохранить" and press it
        self.wait_for_bytes(self.key_path, b"keyx\r\n")
        self.session.key(["Escape"])
        self.session.gone("Ключ")
        self.quit(self.session.wait_for_windows("YRN - " + document)[0])

    def test_exit_with_unsaved_changes_asks_and_each_answer_is_kept(self):
        self.write_key(b"k")
        for answer, saved in ((["Tab", "Return"], b"\r\n"), (["Return"], b"changed\r\n")):
            with self.subTest(answer=answer):
                document = self.path("exit.txt")
                if os.path.exists(document):
                    os.remove(document)
                window = self.start()
                self.new_document(window, document)
                self.session.type("changed")
                self.session.key(["ctrl+q"])
                question = self.session.wait_for_windows("Сохранить?")[0]
                self.session.key(answer, question)
                self.assertEqual(self.process.wait(30), 0)
                self.assertEqual(read_bytes(document), saved)

    def test_printing_to_a_pdf_file_puts_the_text_on_paper(self):
        self.write_key(b"k")
        document = self.path("print.txt")
        window = self.start()
        self.new_document(window, document)
        self.session.type("Печатный текст")
        self.session.key(["ctrl+p"])
        dialog = self.session.wait_for_windows("Печать")[0]
        self.session.key(["Return"], dialog)
        pdf = self.path("print.pdf")
        self.session.wait_for(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, "the PDF")
        self.session.gone("Печать")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout
        self.assertIn("Печатный текст", text.decode("utf-8"))
        # The text was printed, not changed: Exit asks about the unsaved typing only.
        self.session.key(["ctrl+q"])
        question = self.session.wait_for_windows("Сохранить?")[0]
        self.session.key(["Tab", "Return"], question)
        self.assertEqual(self.process.wait(30), 0)

    def test_the_about_box_ignores_escape_and_closes_with_its_button(self):
        self.write_key(b"k")
        window = self.start()
        for keys in (["space"], ["Return"]):  # "Ок" has the focus
            with self.subTest(keys[0]):
                self.session.key(["F1"], window)
                about = self.session.wait_for_windows("YRN о программе")[0]
                self.assertEqual(self.session.size(about), (312, 137))
                self.session.key(["Escape"], about)
                time.sleep(0.5)
                self.session.wait_for_windows("YRN о программе", timeout=1)
                self.session.key(keys, about)
                self.session.gone("YRN о программе")
        self.quit(window)  # given the focus back, as a window manager would


if __name__ == "__main__":
    unittest.main(verbosity=2)
