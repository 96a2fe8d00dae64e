#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds YRN into build/ (or the folder given as $1). Further arguments are CMake
# settings, applied to a folder already configured too: "-DYRN_BUILD_TESTS=ON" builds the tests as
# well. A new folder is a RelWithDebInfo build with Ninja where it is installed, or with the
# generator named in YRN_GENERATOR ("Unix Makefiles").
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
settings=("$@")
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  if [ -n "${YRN_GENERATOR:-}" ]; then
    settings=(-G "$YRN_GENERATOR" "${settings[@]}")
  elif command -v ninja >/dev/null 2>&1; then
    settings=(-G Ninja "${settings[@]}")
  fi
  settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "${settings[@]}")
fi
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ${#settings[@]} -gt 0 ]; then
  cmake -S . -B "$build_dir" "${settings[@]}"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
