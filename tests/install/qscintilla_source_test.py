# SPDX-License-Identifier: GPL-3.0-or-later
"""QScintilla's own source tree, as its makers ship it (no debian/ folder: here Debian's source
unpacked with that folder removed), given to the build with -DYRN_QSCINTILLA_SOURCE=: the library
is built with YRN's patches, and the package's copyright file takes the tree's licence and the
notices of its headers. A tree with no licence at all is refused before anything is compiled, with
the reason."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["YRN_SOURCE_DIR"]
PACKAGE = os.environ["YRN_QSCINTILLA_SOURCE"]
CMAKE = os.environ.get("YRN_CMAKE", "cmake")


def upstream_tree(where):
    """The build's QScintilla source (Debian's package, or a tree unpacked already) as a tree
    without what Debian adds to QScintilla's own."""
    tree = os.path.join(where, "QScintilla_src")
    if os.path.isfile(os.path.join(PACKAGE, "src", "qscintilla.pro")):
        shutil.copytree(PACKAGE, tree, symlinks=True)
    else:
        dsc = PACKAGE if PACKAGE.endswith(".dsc") else sorted(
            glob.glob(os.path.join(PACKAGE, "qscintilla2_*.dsc")))[-1]
        subprocess.run(["dpkg-source", "--no-copy", "-x", dsc, tree], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(os.path.join(tree, "debian"), ignore_errors=True)
    return tree


def build_copyright(tree, build):
    """Configures a build folder on `tree` and builds what the package's copyright file needs:
    the library, then the file."""
    subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-G", "Unix Makefiles",
                    f"-DYRN_QSCINTILLA_SOURCE={tree}"],
                   check=True, stdout=subprocess.DEVNULL)
    return subprocess.run([CMAKE, "--build", build, "--target", "yrn_copyright",
                           "--parallel", str(len(os.sched_getaffinity(0)))],
                          capture_output=True, text=True)


class UpstreamTree(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="yrn-qscintilla-")
        self.tree = upstream_tree(self.scratch)
        self.build = os.path.join(self.scratch, "build")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_builds_and_takes_its_licence(self):
        built = build_copyright(self.tree, self.build)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.build, "lib",
                                                    "libqscintilla2_qt6.so.15")))
        with open(os.path.join(self.build, "copyright"), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(self.tree, "LICENSE"), encoding="utf-8") as f:
            licence = f.read().splitlines()
        ours, _, theirs = text.partition("\n\nFiles: *\nComment: QScintilla ")
        self.assertIn("Upstream-Name: YRN", ours)
        self.assertTrue(theirs, "no paragraph for QScintilla after YRN's own")
        self.assertIn("Riverbank Computing Limited", theirs)
        self.assertIn("Neil Hodgson", theirs)
        # The licence, whole, as the continuation lines of its field.
        body = theirs.split("\nLicense: GPL-3\n", 1)[1].splitlines()
        self.assertEqual(body, [" " + (line if line.strip() else ".") for line in licence])

    def test_a_tree_without_a_licence_is_refused_before_compiling(self):
        os.remove(os.path.join(self.tree, "LICENSE"))
        built = build_copyright(self.tree, self.build)
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("has neither debian/copyright nor LICENSE", built.stderr + built.stdout)
        self.assertEqual(glob.glob(os.path.join(self.build, "qscintilla", "work", "build", "*.o")),
                         [], "the failure came after compiling")


if __name__ == "__main__":
    unittest.main(verbosity=2)
