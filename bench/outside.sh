#!/usr/bin/env bash
# The eight-test executable's whole run measured from outside any benchmark
# program: a shell loop starts each command through bench/process_probe (the
# same probe the harness benchmark uses) from the `release` build, and prints
# a table of medians and ratios.
#
#   bench/outside.sh [--runs N] [--rounds R]
#
# Compared: the eight-test executable with GoogleTest's build of the same
# tests (bench/peers/gtest) and with a program that only starts and joins
# eight named threads (bench/eight_threads.cpp); a run of ours that selects
# no test with GoogleTest listing its tests; and the harness benchmark's
# 2,000 trivial tests as an executable of their own (bench/trivial_tests,
# one worker per processor) with a program that runs the same bodies on
# named threads started side by side on reused stacks, one starter per
# processor (bench/trivial_threads). The test executables carry the C++
# runtime in (service_carry_cxx_runtime); the eight-test floor and the peer
# run both as they are usually linked and linked the same way, for rows
# without goals, and trivial_threads is linked as the test executables are.
# In each of R rounds (7) every
# command runs N times (60), the commands taking turns in an order that moves
# on by one from run to run; a round's figure is its median, a ratio is taken
# between the medians of one round, and the table gives the median of the
# rounds' ratios with their interquartile range. Run it on a quiet machine:
# it measures wall clock. Builds nothing: bench/run.sh (or
# `cmake --build --preset release`) builds the programs first.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=60
rounds=7
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "usage: bench/outside.sh [--runs N] [--rounds R]" >&2; exit 2 ;;
  esac
done

build=build/release
probe=$build/bench/process_probe
ours=$build/crates/service/tests/repository_persistence_tests
gtest=$build/bench/gtest_persistence_tests
floor=$build/bench/eight_threads
gtest_carrying=$build/bench/gtest_persistence_tests_carrying_runtime
floor_carrying=$build/bench/eight_threads_carrying_runtime
trivial=$build/bench/trivial_tests
trivial_floor=$build/bench/trivial_threads
for program in "$probe" "$ours" "$gtest" "$floor" "$gtest_carrying" "$floor_carrying" "$trivial" \
  "$trivial_floor"; do
  [ -x "$program" ] || { echo "bench/outside.sh: $program is not built" >&2; exit 1; }
done

commands=("$ours" "$gtest" "$floor" "$ours --exact nothing" "$gtest --gtest_list_tests"
  "$gtest_carrying" "$floor_carrying" "$gtest_carrying --gtest_list_tests"
  "$trivial" "$trivial_floor")
count=${#commands[@]}
samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT

# One file per round and command, a time (ms) a line.
for round in $(seq "$rounds"); do
  for run in $(seq "$runs"); do
    for k in $(seq 0 $((count - 1))); do
      which=$(((k + run + round) % count))
      # shellcheck disable=SC2086  # a command with its arguments, split on purpose
      read -r milliseconds _ status < <("$probe" ${commands[$which]})
      if [ "$status" != 0 ]; then
        echo "bench/outside.sh: ${commands[$which]} exited with status $status" >&2
        exit 1
      fi
      echo "$milliseconds" >>"$samples/$round.$which"
    done
  done
done

# Per round: the median of each command; then per figure, the median of the
# rounds' ratios and their quartiles (linear between neighbours, as the
# benchmarks' tables take them).
median() { sort -g "$1" | awk '{v[NR] = $1} END {i = int((NR + 1) / 2); print (NR % 2 ? v[i] : (v[i] + v[i + 1]) / 2)}'; }
for round in $(seq "$rounds"); do
  line=""
  for k in $(seq 0 $((count - 1))); do line="$line $(median "$samples/$round.$k")"; done
  echo "$line"
done >"$samples/medians"

awk -v runs="$runs" -v rounds="$rounds" '
  function quantile(values, n, q,   position, below) {
    position = q * (n - 1); below = int(position)
    return values[below + 1] + (position - below) * (values[below + 2 > n ? n : below + 2] - values[below + 1])
  }
  function sorted(values, n,   i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && values[j - 1] > values[j]; --j) {
      t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
  }
  # A goal of 0: the row has none.
  function row(figure, a, b, goal,   i, ratio, ours, theirs) {
    for (i = 1; i <= NR; ++i) { ratio[i] = m[i, a] / m[i, b]; ours[i] = m[i, a]; theirs[i] = m[i, b] }
    sorted(ratio, NR); sorted(ours, NR); sorted(theirs, NR)
    r = quantile(ratio, NR, 0.5)
    printf "| %s | %.2f | %.2f | ms | %.2f | %.2f-%.2f | %d | %s | %s |\n", figure,
      quantile(ours, NR, 0.5), quantile(theirs, NR, 0.5), r, quantile(ratio, NR, 0.25),
      quantile(ratio, NR, 0.75), NR, goal ? sprintf("<= %.2f", goal) : "",
      goal ? (r <= goal ? "yes" : "NO") : ""
  }
  { for (k = 1; k <= NF; ++k) m[NR, k] = $k }
  END {
    printf "\nOutside: bench/process_probe from the shell; medians of %d runs each, %d rounds\n\n", runs, rounds
    print "| figure | ours | peer/floor | unit | ratio | spread | n | goal | met |"
    print "|---|---|---|---|---|---|---|---|---|"
    row("eight tests, whole process: harness vs GoogleTest", 1, 2, 1.25)
    row("eight tests, whole process: harness vs eight named threads", 1, 3, 1.0)
    row("eight tests, whole process: vs GoogleTest, both carrying the C++ runtime", 1, 6, 0)
    row("eight tests, whole process: vs eight named threads, both carrying the C++ runtime", 1, 7, 1.0)
    row("start-up, no test selected: vs GoogleTest listing its tests", 4, 5, 1.1)
    row("start-up: vs GoogleTest listing its tests, both carrying the C++ runtime", 4, 8, 0)
    row("2,000 trivial tests, whole process: vs named threads started side by side", 9, 10, 1.1)
  }' "$samples/medians"
