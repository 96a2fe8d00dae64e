#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's ways, followed literally by a user with sudo on a fresh Debian 12 system, from the
# top of a copy of the source (scripts/package-test.sh runs this in its clean system): the install
# step, then scripts/run.sh (which ends at the program's start, here without a display), the
# Debian package (built, then installed with apt), the per-user install and the source fetched
# for building without the network. Each step says what it ran; a failure names the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
step="the start"
trap 'echo "error: the README way \"$step\" failed (status $?); its output is above" >&2' ERR

run() {
  step=$*
  echo "== $step"
  "$@"
}

run bash scripts/install-deps.sh run

# No display here: run.sh installs, builds and starts the program, which says why it cannot
# open its window and ends.
step="bash scripts/run.sh"
echo "== $step"
if env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh >run.log 2>&1; then
  cat run.log
  echo "error: the program started by scripts/run.sh did not end for want of a display" >&2
  exit 1
fi
if ! grep -q 'DISPLAY не задан' run.log; then
  cat run.log
  echo "error: scripts/run.sh failed before the program started" >&2
  exit 1
fi
test -s build/key.log

echo "== System-wide, as a Debian package"
run cmake -S . -B build -G Ninja
run cmake --build build
step="(cd build && cpack -G DEB)"
echo "== $step"
(cd build && cpack -G DEB)
# As the README has it, with -y since nobody answers apt here.
run sudo apt install -y ./build/yrn_*.deb
run dpkg -s yrn

echo "== For yourself alone"
run cmake -S . -B build -G Ninja -DCMAKE_INSTALL_PREFIX="$HOME/.local"
run cmake --build build
run cmake --install build
(umask 077; printf 'my secret key\r\n' >~/.local/opt/yrn/key.log)
run test -x ~/.local/opt/yrn/yrn
run test "$(readlink ~/.local/bin/yrn)" = "$HOME/.local/opt/yrn/yrn"

echo "== Building without the network: the source fetched by hand"
mkdir -p ~/src/qscintilla2
step="apt-get source --download-only qscintilla2"
echo "== $step"
(cd ~/src/qscintilla2 && apt-get source --download-only -qq qscintilla2)
run cmake -S . -B build -G Ninja -DYRN_QSCINTILLA_SOURCE="$HOME/src/qscintilla2"
run cmake --build build

echo "README ways: all passed"
