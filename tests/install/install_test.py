# SPDX-License-Identifier: GPL-3.0-or-later
"""Where "cmake --install" puts YRN. A program folder under the home is a per-user install that
needs no root: everything lands under the home, the desktop's files in $XDG_DATA_HOME (or
~/.local/share) and the yrn command in ~/.local/bin. Any other folder is a system-wide install
into /usr/share and /usr/bin (checked with DESTDIR). The program is built once, in a tree of its
own with no tests, and the tree is configured and built again for each case."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["YRN_SOURCE_DIR"]
TREE = os.environ["YRN_INSTALL_TREE"]
QSCINTILLA = os.environ["YRN_QSCINTILLA_DIR"]
CMAKE = os.environ.get("YRN_CMAKE", "cmake")
DESKTOP_ID = "org.yrn.YRN"


def configure_and_build(prefix, env):
    generator = ["-G", "Ninja"] if shutil.which("ninja") and not os.path.exists(
        os.path.join(TREE, "CMakeCache.txt")) else []
    subprocess.run([CMAKE, "-S", SOURCE, "-B", TREE, *generator,
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DYRN_BUILD_TESTS=OFF",
                    "-DYRN_BUILD_BENCH=OFF", f"-DYRN_QSCINTILLA_DIR={QSCINTILLA}",
                    f"-DCMAKE_INSTALL_PREFIX={prefix}"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([CMAKE, "--build", TREE, "--parallel", str(os.cpu_count() or 2)],
                   env=env, check=True, stdout=subprocess.DEVNULL)


def installed(env):
    """Installs the tree; gives back the paths that the install wrote."""
    subprocess.run([CMAKE, "--install", TREE], env=env, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(TREE, "install_manifest.txt")) as manifest:
        return manifest.read().split()


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The first build compiles the program; after the others configure again, only what
        # names the program folder is made again.
        configure_and_build("/opt/yrn", dict(os.environ))

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="yrn-install-")
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def check_places(self, root, prefix, data, command, per_user):
        """The files of an install whose program folder is `prefix`, seen under `root`."""
        def at(path):
            return root + path

        self.assertTrue(os.access(at(prefix + "/yrn"), os.X_OK))
        self.assertTrue(os.path.isfile(at(prefix + "/lib/libqscintilla2_qt6.so.15")))
        for name in (f"applications/{DESKTOP_ID}.desktop", f"metainfo/{DESKTOP_ID}.metainfo.xml",
                     "icons/hicolor/32x32/apps/yrn.png", "icons/hicolor/scalable/apps/yrn.svg",
                     "man/man1/yrn.1.gz", "doc/yrn/copyright", "doc/yrn/changelog.gz"):
            self.assertTrue(os.path.isfile(at(f"{data}/{name}")), name)
        with open(at(f"{data}/applications/{DESKTOP_ID}.desktop"), encoding="utf-8") as entry:
            self.assertIn(f"\nExec={prefix}/yrn\n", entry.read())
        # The command is a link to the program, which finds its key file beside its real self.
        self.assertEqual(os.readlink(at(command + "/yrn")), prefix + "/yrn")
        with gzip.open(at(f"{data}/man/man1/yrn.1.gz"), "rt", encoding="utf-8") as page:
            manual = page.read()
        self.assertIn(f"{prefix}/key.log", manual)
        # How to write the key file: as root only where root owns the program folder.
        self.assertEqual("sudo" in manual, not per_user)
        self.assertEqual(os.path.exists(at("/usr/share/lintian/overrides/yrn")), not per_user)

    def test_per_user_installs_stay_in_the_home(self):
        cases = [
            # (name, XDG_DATA_HOME, the data folder expected, relative to the home)
            ("no XDG_DATA_HOME", None, ".local/share"),
            ("XDG_DATA_HOME set", "{home}/data", "data"),
            ("a relative XDG_DATA_HOME is ignored", "data", ".local/share"),
        ]
        for name, xdg, expected in cases:
            with self.subTest(name):
                home = tempfile.mkdtemp(dir=self.home)
                env = dict(os.environ, HOME=home)
                env.pop("XDG_DATA_HOME", None)
                if xdg is not None:
                    env["XDG_DATA_HOME"] = xdg.format(home=home)
                prefix = f"{home}/.local/opt/yrn"
                configure_and_build(prefix, env)
                written = installed(env)
                outside = [p for p in written if not p.startswith(home + "/")]
                self.assertEqual(outside, [], "a per-user install writes only under the home")
                self.check_places("", prefix, f"{home}/{expected}", f"{home}/.local/bin", True)

    def test_a_system_wide_install_goes_to_usr(self):
        root = os.path.join(self.scratch, "root")
        env = dict(os.environ, HOME=self.home, DESTDIR=root)
        configure_and_build("/opt/yrn", env)
        written = {os.path.normpath(p) for p in installed(env)}
        found = {os.path.join("/", os.path.relpath(os.path.join(folder, name), root))
                 for folder, _, names in os.walk(root) for name in names}
        self.assertEqual(found, written, "all that the install wrote is under DESTDIR")
        self.check_places(root, "/opt/yrn", "/usr/share", "/usr/bin", False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
