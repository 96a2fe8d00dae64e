#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the benchmarks: each figure stands beside its floor or its peers, measured in
# the same run. Every figure in README.md comes from this script.
# Usage: bench/run.sh [--before BUILD] [Google Benchmark flags]
#   --before BUILD  also measures another build of YRN (a Release build folder holding yrn and
#                   bench/yrn_bench, such as an older commit's), beside this one in the same run
set -euo pipefail
cd "$(dirname "$0")/.."
before=""
if [ "${1:-}" = "--before" ]; then
  before=$(cd "$2" && pwd)
  shift 2
fi
bash scripts/install-deps.sh
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DYRN_BUILD_BENCH=ON -DYRN_BUILD_TESTS=OFF
if [ -n "$before" ]; then
  echo "== before: $before"
  "$before/bench/yrn_bench" --benchmark_min_time=0.2 "$@"
  echo "== now"
fi
build-bench/bench/yrn_bench --benchmark_min_time=0.2 "$@"
# Printing 1 and 10 MB beside its floor (add --benchmark_filter=. for 999 copies, minutes long).
build-bench/bench/yrn_print_bench --benchmark_min_time=0.2 --benchmark_filter='Print(Floor|Document)'
/usr/bin/python3 bench/startup.py "$PWD/build-bench/yrn" "$PWD/build-bench/bench/yrn_bare_window" 30
for program in ${before:+"$before/yrn"} "$PWD/build-bench/yrn"; do
  echo "== memory: $program"
  /usr/bin/python3 bench/memory.py "$program" 10
  /usr/bin/python3 bench/memory.py "$program" 10 --one-line
done
/usr/bin/python3 bench/latency.py "$PWD/build-bench/yrn" ${before:+--before "$before/yrn"}
/usr/bin/python3 bench/latency.py "$PWD/build-bench/yrn" ${before:+--before "$before/yrn"} \
  --one-line --sizes 1M,10M --keys 5
