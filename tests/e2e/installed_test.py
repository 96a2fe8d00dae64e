"""The program installed from its package in a clean system (a chroot): it starts on a private X
server with its window "YRN", and closing the window ends it.

Usage: installed_test.py CHROOT"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession  # noqa: E402


def main(root):
    with open(os.path.join(root, "opt/yrn/key.log"), "wb") as key:
        key.write(b"installed\r\n")
    session = XSession()
    try:
        env = {"DISPLAY": session.name, "QT_QPA_PLATFORM": "xcb", "HOME": "/root",
               "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
        process = subprocess.Popen(["/usr/sbin/chroot", root, "/opt/yrn/yrn"], env=env)
        window = session.wait_for_windows("YRN", timeout=60)[0]
        width, _ = session.size(window)
        assert width == 800, f"window width {width}"
        session.request_close(window)
        code = process.wait(30)
        assert code == 0, f"exit code {code}"
        print("installed program: window shown, closed, exit code 0")
    finally:
        session.close()
        os.remove(os.path.join(root, "opt/yrn/key.log"))


if __name__ == "__main__":
    main(sys.argv[1])
