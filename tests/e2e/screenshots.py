# SPDX-License-Identifier: GPL-3.0-or-later
"""Screenshots for the README: the main window with a document, the key dialog and the About box,
taken from the real program on a private X server.

Usage: screenshots.py PROGRAM OUTPUT_FOLDER [dark]

With "dark" the program runs with a dark desktop palette."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from darkdesktop import dark_desktop_env  # noqa: E402
from programfolder import make_program_folder  # noqa: E402
from xsession import XSession  # noqa: E402

TEXT = [
    "Дорогой друг!",
    "",
    "Этот текст набран в YRN: простом редакторе с шифром.",
    "Выберите «Шифр → Зашифровать / расшифровать», и текст",
    "превратится в набор знаков; выберите ещё раз, и он вернётся.",
]


def shoot(session, window, path):
    subprocess.run(["import", "-display", session.name, "-window", str(window.id), path],
                   check=True)


def main(program, output, dark=False):
    os.makedirs(output, exist_ok=True)
    session = XSession(1024, 768)
    folder = make_program_folder(program, "секрет".encode("cp1251"), "yrn-shots-")
    process = None
    env = dict(session.env, **dark_desktop_env(folder)) if dark else session.env
    try:
        process = subprocess.Popen([os.path.join(folder, "yrn")], env=env, cwd=folder)
        window = session.wait_for_windows("YRN")[0]
        document = os.path.join(folder, "письмо.yrn")
        session.key(["ctrl+n"], window)
        session.choose_file("Создать", document)
        window = session.wait_for_windows("YRN - " + document)[0]
        for i, line in enumerate(TEXT):
            if i:
                session.key(["Return"])
            if line:
                session.type(line)
        shoot(session, window, os.path.join(output, "main-window.png"))

        session.menu(3, 1)  # Шифр → Ключ
        key = session.wait_for_windows("Ключ")[0]
        shoot(session, key, os.path.join(output, "key-dialog.png"))
        session.key(["Escape"], key)
        session.gone("Ключ")

        session.key(["F1"], window)
        about = session.wait_for_windows("YRN о программе")[0]
        shoot(session, about, os.path.join(output, "about.png"))
    finally:
        if process:
            process.kill()
            process.wait()
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:] == ["dark"])
