#!/usr/bin/env bash
# Builds and runs the benchmarks; each figure stands beside its floor in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DYRN_BUILD_BENCH=ON -DYRN_BUILD_TESTS=OFF
build-bench/bench/yrn_bench --benchmark_min_time=0.2 "$@"
