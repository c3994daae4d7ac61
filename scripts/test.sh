#!/bin/sh
# Installs the dependencies, builds everything and runs the whole test suite under a
# virtual X server (Mesa's llvmpipe gives the OpenGL 4.5 core context the tests need),
# then builds the suite again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs it once more, and builds the load tests (the loader thread and the requests that
# use it) with ThreadSanitizer. End-to-end tests start further X servers of their own.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh
./scripts/build.sh

run_suite() {
  (cd "$1" && shift && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 900 "$@")
}

echo "== Tests"
run_suite build

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDITOR_SANITIZE=ON -DEDITOR_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$(nproc)"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 run_suite build-asan -E '^e2e_'
# The real program unloads the GL driver when it closes its window, before the leak
# check at exit, so the driver's own leaks show up without symbols and cannot be told
# from others; its end-to-end runs check memory errors and undefined behaviour only.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 run_suite build-asan -R '^e2e_'

echo "== Load tests under ThreadSanitizer"
# Only the tests of the loader thread and of the requests that use it: they are where
# threads meet, and the whole suite under ThreadSanitizer would cost CI far more time.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDITOR_TSAN=ON -DEDITOR_BUILD_BENCHMARKS=OFF
cmake --build build-tsan -j "$(nproc)" --target app_load_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan -R '^app_load_tests$'
