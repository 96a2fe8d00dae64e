# SPDX-License-Identifier: GPL-3.0-or-later
"""A folder holding a copy of the real program as it is installed: the executable, its own
QScintilla in lib/ beside it (found through the program's RPATH), and the key file."""

import os
import shutil
import tempfile


def make_program_folder(program, key=None, prefix="yrn-"):
    """A new temporary folder with the program, its library and, given key bytes, key.log."""
    folder = tempfile.mkdtemp(prefix=prefix)
    shutil.copy(program, os.path.join(folder, "yrn"))
    shutil.copytree(os.path.join(os.path.dirname(program), "lib"), os.path.join(folder, "lib"))
    if key is not None:
        with open(os.path.join(folder, "key.log"), "wb") as f:
            f.write(key + b"\r\n")
    return folder
