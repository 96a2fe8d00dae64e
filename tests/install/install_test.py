# SPDX-License-Identifier: GPL-3.0-or-later
"""Where "cmake --install" puts YRN: everything below the prefix, the program in opt/yrn, the
command in bin and the desktop's files in share. The prefix ~/.local is a per-user install that
needs no root and puts the menu entry where the desktop finds it; the default prefix "/" is the
system-wide layout of the Debian package (/opt/yrn, /usr/bin, /usr/share; checked with DESTDIR);
"--prefix DIR" writes nothing outside DIR. The program is built once, in a tree of its own with
no tests, and the tree is configured and built again for each case: with the Makefile generator,
make's -j, and a space in the tree's path, as distributions build."""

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


def configure_and_build(prefix, env, settings=()):
    subprocess.run([CMAKE, "-S", SOURCE, "-B", TREE, "-G", "Unix Makefiles",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DYRN_BUILD_TESTS=OFF",
                    "-DYRN_BUILD_BENCH=OFF", f"-DYRN_QSCINTILLA_DIR={QSCINTILLA}",
                    f"-DCMAKE_INSTALL_PREFIX={prefix}", "-DCMAKE_INSTALL_DATAROOTDIR=share",
                    *settings],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([CMAKE, "--build", TREE, "--parallel", str(len(os.sched_getaffinity(0)))],
                   env=env, check=True, stdout=subprocess.DEVNULL)


def installed(env, prefix=None):
    """Installs the tree (into `prefix` if given); gives back the paths that the install wrote."""
    where = ["--prefix", prefix] if prefix else []
    subprocess.run([CMAKE, "--install", TREE, *where], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(TREE, "install_manifest.txt")) as manifest:
        return manifest.read().splitlines()


def files_below(root):
    """Every file and link below `root`, as the absolute paths they stand for."""
    return {os.path.join("/", os.path.relpath(os.path.join(folder, name), root))
            for folder, folders, names in os.walk(root)
            for name in names + [f for f in folders if os.path.islink(os.path.join(folder, f))]}


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The first build compiles the program; after the others configure again, only what
        # names the program folder is made again.
        configure_and_build("/", dict(os.environ))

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
        icons = [f"icons/hicolor/{n}x{n}/apps/yrn.png" for n in (16, 24, 32, 48, 64, 128, 256)]
        for name in (f"applications/{DESKTOP_ID}.desktop", f"metainfo/{DESKTOP_ID}.metainfo.xml",
                     *icons, "icons/hicolor/scalable/apps/yrn.svg",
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
        self.assertEqual(os.path.exists(at(f"{data}/lintian/overrides/yrn")), not per_user)

    def test_per_user_installs_stay_in_the_home(self):
        cases = [
            # (name, settings, the data folder expected, relative to the home)
            ("the prefix ~/.local", [], ".local/share"),
            ("an explicit data folder", ["-DCMAKE_INSTALL_DATAROOTDIR={home}/data"], "data"),
        ]
        for name, settings, expected in cases:
            with self.subTest(name):
                home = tempfile.mkdtemp(dir=self.home)
                env = dict(os.environ, HOME=home)
                configure_and_build(f"{home}/.local", env,
                                    [s.format(home=home) for s in settings])
                written = installed(env)
                outside = [p for p in written if not p.startswith(home + "/")]
                self.assertEqual(outside, [], "a per-user install writes only under the home")
                self.check_places("", f"{home}/.local/opt/yrn", f"{home}/{expected}",
                                  f"{home}/.local/bin", True)

    def test_a_system_wide_install_goes_to_usr(self):
        root = os.path.join(self.scratch, "root")
        env = dict(os.environ, HOME=self.home, DESTDIR=root)
        configure_and_build("/", env)
        written = {os.path.normpath(p) for p in installed(env)}
        self.assertEqual(files_below(root), written, "all that the install wrote is under DESTDIR")
        self.check_places(root, "/opt/yrn", "/usr/share", "/usr/bin", False)

    def test_an_install_with_a_prefix_writes_only_below_it(self):
        # The system-wide tree, installed elsewhere as a packager stages it: nothing reaches the
        # live /usr, and the files still name the program's real place.
        stage = os.path.join(self.scratch, "stage")
        env = dict(os.environ, HOME=self.home)
        configure_and_build("/", env)
        written = {os.path.normpath(p) for p in installed(env, stage)}
        outside = sorted(p for p in written if not p.startswith(stage + "/"))
        self.assertEqual(outside, [], "an install with --prefix writes only below it")
        self.assertEqual({stage + p for p in files_below(stage)}, written)
        self.check_places(stage, "/opt/yrn", "/usr/share", "/usr/bin", False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
