#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# halting, leaks checked) and runs them one after the other, each from its committed seed
# corpus. Prints each target's executions, crashes, leaks, slowest input and peak memory.
#
#   scripts/fuzz.sh [RUNS] [SECONDS] [TARGET...]
#
# Each target stops after RUNS executions (default 10000000) or SECONDS seconds (default
# 3600), whichever comes first. Targets: obj obj_reference png jpeg mtl gltf directory
# scene (default all); obj_reference holds the OBJ line scanner to tinyobjloader's parser
# and starts from the obj seeds.
# New interesting inputs go to build-fuzz/corpus/<target> (the committed seeds stay as they
# are); a crashing input is written to build-fuzz/findings/<target>/ for you to add to
# tests/fuzz/corpus/<target>/ and to a test table.
set -eu
cd "$(dirname "$0")/.."

runs=${1:-10000000}
seconds=${2:-3600}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
targets=${*:-obj obj_reference png jpeg mtl gltf directory scene}

./scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DEDITOR_FUZZ=ON \
  -DEDITOR_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for target in $targets; do
  cmake --build build-fuzz -j2 --target "fuzz_$target" >/dev/null
done

status=0
for target in $targets; do
  # The seeds and the dictionary of the format a target reads.
  format=$target
  if [ "$target" = obj_reference ]; then format=obj; fi
  work="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  log="build-fuzz/fuzz-$target.log"
  mkdir -p "$work" "$findings"
  # A target's dictionary of format words, when it has one.
  dict=""
  if [ -f "tests/fuzz/$format.dict" ]; then dict="-dict=tests/fuzz/$format.dict"; fi
  echo "== fuzz_$target: up to $runs runs or $seconds s"
  # The sanitizers halt on their first report; leaks are reported after every input.
  if ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/bin/fuzz_$target" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=2 \
      -detect_leaks=1 -report_slow_units=1 -print_final_stats=1 -artifact_prefix="$findings/" $dict \
      "$work" "tests/fuzz/corpus/$format" >"$log" 2>&1; then
    result="no findings"
  else
    result="FINDINGS: see $log and $findings/"
    status=1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  seconds_used=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  # libFuzzer names every input slower than the last one it reported; the last is the slowest.
  slowest=$(sed -n 's/^Slowest unit: \([0-9]*\) s:.*/\1/p' "$log" | tail -1)
  crashes=$(find "$findings" -name 'crash-*' | wc -l)
  leaks=$(find "$findings" -name 'leak-*' | wc -l)
  timeouts=$(find "$findings" -name 'timeout-*' | wc -l)
  ooms=$(find "$findings" -name 'oom-*' | wc -l)
  echo "   executions: ${executions:-?} in ${seconds_used:-?} s; crashes: $crashes; leaks: $leaks;" \
    "timeouts (>2 s): $timeouts; out of memory (>2 GB): $ooms; slowest input: ${slowest:-under 1} s;" \
    "peak RSS: ${peak:-?} MB; $result"
done
exit $status
