#!/bin/sh
# Runs the whole test suite, plain and under the sanitizers (the load tests under
# ThreadSanitizer too), N times (default 20) while two
# busy processes keep both cores loaded, and reports how many runs failed. A test that
# fails only under load, or only now and then, shows up here rather than in CI.
#
#   scripts/stress.sh [N]
#   CTEST_PARALLEL_LEVEL=2 scripts/stress.sh [N]    two tests at a time: harsher, sooner
#   CTEST_PARALLEL_LEVEL=4 scripts/stress.sh [N]    four: harsher still; a slow frame then
#                                                   lasts longer than a double click
#
# Builds as scripts/test.sh does (install the dependencies with it first). The log of
# every failed run is kept in build/stress-logs/.
set -eu
cd "$(dirname "$0")/.."
. ./scripts/lib/suites.sh
runs=${1:-20}

./scripts/build.sh >/dev/null
build_sanitized >/dev/null
build_thread_sanitized >/dev/null

logs=build/stress-logs
rm -rf "$logs"
mkdir -p "$logs"
sh -c 'while :; do :; done' &
busy1=$!
sh -c 'while :; do :; done' &
busy2=$!
trap 'kill $busy1 $busy2 2>/dev/null' EXIT INT TERM

failed=0
run=1
while [ "$run" -le "$runs" ]; do
  started=$(date +%s)
  result=passed
  if ! run_plain_suite >"$logs/run-$run.log" 2>&1; then result=failed; fi
  if ! run_sanitized_suite >>"$logs/run-$run.log" 2>&1; then result=failed; fi
  if ! run_thread_sanitized_suite >>"$logs/run-$run.log" 2>&1; then result=failed; fi
  if [ "$result" = failed ]; then
    failed=$((failed + 1))
    grep -E 'Failed|\*\*\*' "$logs/run-$run.log" | sed 's/^/    /' || true
  else
    rm -f "$logs/run-$run.log"
  fi
  echo "run $run of $runs: $result in $(( $(date +%s) - started )) s"
  run=$((run + 1))
done
echo "stress: $((runs - failed)) passed, $failed failed (of $runs runs beside two busy processes)"
[ "$failed" -eq 0 ]
