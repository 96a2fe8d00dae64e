#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds YRN with its tests and runs every test: the unit, window and
# end-to-end tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of each fuzz target.
# Runs as root or as a user with sudo (for installing, and for the clean system of the package
# test).
set -euo pipefail
cd "$(dirname "$0")/.."
stage="Installing what the tests need"
# Each stage says why it stops; this names the stage, also where a command said nothing.
trap 'echo "error: scripts/test.sh stopped (status $?) in the stage: $stage" >&2' ERR
bash scripts/install-deps.sh all

stage="Build and tests"
echo "== $stage"
# A new build folder is built as distributions build it, with make -j (build.sh gives it the
# number of processors), and without the network where it can be cut (as root): after the
# install step a build needs none. The build under the sanitizers below uses Ninja.
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
fi
YRN_GENERATOR="Unix Makefiles" "${offline[@]}" bash scripts/build.sh build -DYRN_BUILD_TESTS=ON \
  -DYRN_BUILD_BENCH=ON
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$(nproc)")

stage="Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
echo "== $stage"
# The patched QScintilla of the first build serves this one too. The end-to-end runs and the
# install places were checked above; what the sanitizers watch is the code under test.
# A build for finding faults: debuggers and LeakSanitizer may trace the program, it may dump core.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DYRN_SANITIZE=ON -DYRN_BUILD_TESTS=ON \
  -DYRN_BUILD_BENCH=OFF -DYRN_DEBUGGABLE=ON \
  -DYRN_QSCINTILLA_DIR="$PWD/build/qscintilla"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -LE '^(e2e|install)$')

stage="Fuzzing, a bounded time for each target"
echo "== $stage"
bash tests/fuzz/run.sh "${YRN_FUZZ_SECONDS:-60}"

stage="The Debian package, installed on a clean system and started"
echo "== $stage"
bash scripts/package-test.sh

# Every stage above stops the run at its first failure; reaching here, all of them passed.
echo "stages: 4 passed, 0 failed"
