#!/usr/bin/env bash
# Builds the benchmarks in Release (build/release) and runs them, printing
# their tables of figures and ratios; the isolation benchmark is built and
# run in the isolation build, optimised (build/isolated-release). Google
# Benchmark's own lines are kept in build/*/bench/*.log.
#
#   bench/run.sh [PART...]          the full run: every size, medians of
#                                   repetitions in which ours and its floor
#                                   (and the store's SQLite side) take turns;
#                                   each table is also written into the page
#                                   that holds its markers (docs/performance.md;
#                                   any page under docs/, or README.md)
#   bench/run.sh --smoke [PART...]  smallest sizes, one repetition of every
#                                   side: shows that they build and run, in
#                                   seconds; figures are not judged nor written
#
# PART: store, harness, outside (bench/outside.sh: the eight-test run from
# the shell) or isolation; all four when none is named. A table goes between
# the lines "<!-- bench/run.sh: PART begins -->" and
# "<!-- bench/run.sh: PART ends -->" of its page, replacing what was there.
#
# Exits nonzero only when a benchmark fails to build or to run (or finds a
# wrong result), never because of a figure.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
parts=()
for argument in "$@"; do
  case "$argument" in
    --smoke) smoke=1 ;;
    store | harness | outside | isolation) parts+=("$argument") ;;
    *) echo "usage: bench/run.sh [--smoke] [store|harness|outside|isolation...]" >&2; exit 2 ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(store harness outside isolation)
wanted() { [[ " ${parts[*]} " == *" $1 "* ]]; }

# Replaces what stands between PART's markers in the page that has them with
# the contents of FILE, headed by when and on what it was measured (LOAD: the
# load average when it began).
write_into_page() {
  local part=$1 file=$2 load=$3 begin="<!-- bench/run.sh: $1 begins -->" end="<!-- bench/run.sh: $1 ends -->"
  local page
  page=$(grep -lF -- "$begin" README.md docs/*.md 2>/dev/null | head -1) || true
  if [ -z "$page" ]; then
    echo "bench/run.sh: no page has the markers of $part; its table is not written" >&2
    return 0
  fi
  local body
  body=$(mktemp)
  {
    echo
    echo "Written by \`bench/run.sh\` on $(date -u +%Y-%m-%d), $(nproc) processors, load average $load at the start."
    echo
    cat "$file"
    echo
  } >"$body"
  .ci/write_between_markers "$page" "$begin" "$end" "$body"
  rm -f "$body"
  echo "(written into $page)"
}

# Runs a part's command with its table going to the terminal and, on a full
# run, into the page.
run_part() {
  local part=$1
  shift
  local table load
  table=$(mktemp)
  load=$(cut -d' ' -f1 /proc/loadavg)
  "$@" | tee "$table"
  local status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] && [ "$smoke" -eq 0 ]; then
    # The first line of a table's output is blank.
    tail -n +2 "$table" >"$table.body"
    write_into_page "$part" "$table.body" "$load"
  fi
  rm -f "$table" "$table.body"
  return "$status"
}

out=build/release/bench
cmake --preset release >/dev/null
if ! cmake --build --preset release --target store_benchmark harness_benchmark eight_threads; then
  echo "bench/run.sh: the benchmarks did not build (are libbenchmark-dev and libgtest-dev installed? ./dev installs them)" >&2
  exit 1
fi

if [ "$smoke" -eq 1 ]; then
  store_args=(--benchmark_filter='/1000(/|$)|^create' --benchmark_min_time=0.001 --rounds=1)
  harness_args=(--smoke)
  isolation_args=(--smoke)
  outside_args=(--runs 2 --rounds 1)
else
  store_args=(--rounds=3 --most-rounds=12)
  harness_args=(--repetitions 5)
  isolation_args=(--benchmark_repetitions=7)
  outside_args=()
fi

if wanted store; then
  echo "== store ($(nproc) processors; Google Benchmark's lines in $out/store_benchmark.log)"
  run_part store "$out/store_benchmark" "${store_args[@]}" 2>"$out/store_benchmark.log" ||
    { tail -20 "$out/store_benchmark.log" >&2; exit 1; }
fi

if wanted harness; then
  echo
  echo "== harness"
  run_part harness "$out/harness_benchmark" "${harness_args[@]}"
fi

if wanted outside; then
  echo
  echo "== outside (bench/outside.sh)"
  run_part outside bench/outside.sh "${outside_args[@]}"
fi

if wanted isolation; then
  isolated_out=build/isolated-release/bench
  cmake --preset isolated-release >/dev/null
  if ! cmake --build --preset isolated-release --target isolation_benchmark; then
    echo "bench/run.sh: the isolation benchmark did not build" >&2
    exit 1
  fi
  echo
  echo "== isolation (Google Benchmark's lines in $isolated_out/isolation_benchmark.log)"
  run_part isolation "$isolated_out/isolation_benchmark" --benchmark_color=false \
    "${isolation_args[@]}" 2>"$isolated_out/isolation_benchmark.log" ||
    { tail -20 "$isolated_out/isolation_benchmark.log" >&2; exit 1; }
fi
