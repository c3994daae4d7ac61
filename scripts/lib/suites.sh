# Building the sanitizer tree and running the test suites, shared by scripts/test.sh and
# scripts/stress.sh. Source it from the repository's top folder.

. ./scripts/lib/xserver.sh

# Runs ctest in a build tree under a virtual X server; end-to-end tests start further X
# servers of their own. The timeout, per test, is the README's: ten times what the slowest
# test takes on two cores under AddressSanitizer, so a hang fails by name within minutes.
run_suite() {
  (cd "$1" && shift && under_xvfb ctest --output-on-failure --timeout 300 "$@")
}

build_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDITOR_SANITIZE=ON -DEDITOR_BUILD_BENCHMARKS=OFF
  cmake --build build-asan -j "$(nproc)"
}

run_plain_suite() {
  run_suite build
}

run_sanitized_suite() {
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizer/lsan.supp" \
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 run_suite build-asan -E '^e2e_' &&
  # The real program unloads the GL driver when it closes its window, before the leak
  # check at exit, so the driver's own leaks show up without symbols and cannot be told
  # from others; its end-to-end runs check memory errors and undefined behaviour only.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 run_suite build-asan -R '^e2e_'
}

# Only the tests of the loader thread, of the requests that use it, of the OBJ parse on
# several threads and of the dialog's listing, sorted by several threads: they are where
# threads meet, and the whole suite under ThreadSanitizer would cost CI far more time.
build_thread_sanitized() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDITOR_TSAN=ON -DEDITOR_BUILD_BENCHMARKS=OFF
  cmake --build build-tsan -j "$(nproc)" --target app_load_tests obj_thread_tests filedialog_fs_tests
}

run_thread_sanitized_suite() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan -R '^(app_load_tests|obj_thread_tests|filedialog_fs_tests)$'
}
