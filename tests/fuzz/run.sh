#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 60),
# starting from the seed corpus in the repository. A crash fails the run and leaves its input
# in build-fuzz/; it then belongs in the regular tests as a case of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYRN_FUZZ=ON -DYRN_SANITIZE=ON
fi
cmake --build build-fuzz --parallel "$(nproc)"
for target in FuzzTextFile FuzzWriteRead FuzzFirstLine FuzzCodePage FuzzTransform FuzzCopyHeader; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=1 "./tests/fuzz/$target" -max_total_time="$seconds" \
    -max_len=70000 -print_final_stats=1 "corpus/$target" "../tests/fuzz/corpus/$target" 2>&1) \
    | tee "build-fuzz/$target.log" | grep -E '^(stat::number_of_executed_units|==|SUMMARY|Done)' || true
  if grep -qE 'ERROR: libFuzzer|deadly signal|SUMMARY: (Address|Undefined)' "build-fuzz/$target.log"; then
    echo "$target found a failure: see build-fuzz/$target.log" >&2
    exit 1
  fi
done
