# SPDX-License-Identifier: GPL-3.0-or-later
"""The program installed from its package in a clean system (a chroot), as a user meets it: the
administrator writes the user's key file as the README says; the program starts on a private X
server, for root from its folder and for the user as "yrn" from the search path; each time the
window "YRN" appears with no failure message (the key was found beside the real program, not
beside the link), and closing the window ends it.

Usage: installed_test.py CHROOT"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession  # noqa: E402

USER = "yrn-user"
KEY = "/opt/yrn/key.log"


def in_root(root, *command, **kwargs):
    return subprocess.run(["/usr/sbin/chroot", root, *command], check=True, **kwargs)


def write_key_as_the_readme_says(root):
    """The key file, the user's own and for the user's eyes only; the folder stays root's."""
    in_root(root, "install", "-m", "600", "-o", USER, "/dev/null", KEY)
    in_root(root, "tee", KEY, input=b"installed\r\n", stdout=subprocess.DEVNULL)


def run_once(root, session, userspec, home, program):
    """Starts the installed program, waits for its window alone and closes it."""
    env = {"DISPLAY": session.name, "QT_QPA_PLATFORM": "xcb", "HOME": home,
           "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    process = subprocess.Popen(["/usr/sbin/chroot", f"--userspec={userspec}", root, program],
                               env=env)
    try:
        window = session.wait_for_windows("YRN", timeout=60)[0]
        width, _ = session.size(window)
        assert width == 800, f"window width {width}"
        # A failure at start would show its message, captioned "YRN" too, right after the window.
        time.sleep(1)
        shown = [w for w, caption in session.windows() if caption == "YRN"]
        assert len(shown) == 1, f"{len(shown)} windows 'YRN': the key was not read"
        session.request_close(window)
        code = process.wait(30)
        assert code == 0, f"exit code {code}"
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    print(f"installed program, {program} as {userspec.split(':')[0]}: window shown, closed, "
          "exit code 0")


def main(root):
    if subprocess.run(["/usr/sbin/chroot", root, "id", USER], capture_output=True).returncode:
        in_root(root, "useradd", "--create-home", USER)
    write_key_as_the_readme_says(root)
    session = XSession()
    try:
        run_once(root, session, "root:root", "/root", "/opt/yrn/yrn")
        # The command on the search path is a link; the key is still the one beside the program.
        run_once(root, session, f"{USER}:{USER}", f"/home/{USER}", "yrn")
    finally:
        session.close()
        os.remove(os.path.join(root, KEY.lstrip("/")))


if __name__ == "__main__":
    main(sys.argv[1])
