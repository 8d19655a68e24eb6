#!/usr/bin/env bash
# Builds the benchmarks in Release (build/release) and runs them, printing
# their tables of figures and ratios; the isolation benchmark is built and
# run in the isolation build, optimised (build/isolated-release). Google
# Benchmark's own lines are kept in build/*/bench/*.log.
#
#   bench/run.sh           the full run: every size, medians of repetitions
#                          in which ours and its floor (and the store's SQLite
#                          side) take turns
#   bench/run.sh --smoke   smallest sizes, one repetition of every side:
#                          shows that they build and run, in seconds; figures
#                          are not judged
#
# Exits nonzero only when a benchmark fails to build or to run (or finds a
# wrong result), never because of a figure.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
case "${1:-}" in
  "") ;;
  --smoke) smoke=1 ;;
  *) echo "usage: bench/run.sh [--smoke]" >&2; exit 2 ;;
esac

out=build/release/bench
cmake --preset release >/dev/null
if ! cmake --build --preset release --target store_benchmark harness_benchmark; then
  echo "bench/run.sh: the benchmarks did not build (are libbenchmark-dev and libgtest-dev installed? ./dev installs them)" >&2
  exit 1
fi

if [ "$smoke" -eq 1 ]; then
  store_args=(--benchmark_filter='/1000(/|$)|^create' --benchmark_min_time=0.001 --rounds=1)
  harness_args=(--smoke)
  isolation_args=(--smoke)
else
  store_args=(--rounds=3 --most-rounds=12)
  harness_args=(--repetitions 5)
  isolation_args=(--benchmark_repetitions=7)
fi

echo "== store ($(nproc) processors; Google Benchmark's lines in $out/store_benchmark.log)"
"$out/store_benchmark" "${store_args[@]}" 2>"$out/store_benchmark.log" ||
  { tail -20 "$out/store_benchmark.log" >&2; exit 1; }

echo
echo "== harness"
"$out/harness_benchmark" "${harness_args[@]}"

isolated_out=build/isolated-release/bench
cmake --preset isolated-release >/dev/null
if ! cmake --build --preset isolated-release --target isolation_benchmark; then
  echo "bench/run.sh: the isolation benchmark did not build" >&2
  exit 1
fi
echo
echo "== isolation (Google Benchmark's lines in $isolated_out/isolation_benchmark.log)"
"$isolated_out/isolation_benchmark" --benchmark_color=false "${isolation_args[@]}" \
  2>"$isolated_out/isolation_benchmark.log" ||
  { tail -20 "$isolated_out/isolation_benchmark.log" >&2; exit 1; }
