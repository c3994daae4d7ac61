#!/bin/sh
# Installs the dependencies, builds everything and runs the whole test suite under a
# virtual X server, then builds the suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it once more, and builds the tests where threads meet
# (the loader thread and the requests that use it, the OBJ parse, the dialog's listing)
# with ThreadSanitizer and runs them.
set -eu
cd "$(dirname "$0")/.."
. ./scripts/lib/suites.sh
./scripts/install-deps.sh
./scripts/build.sh

echo "== Tests"
run_plain_suite

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_sanitized
run_sanitized_suite

echo "== Load tests under ThreadSanitizer"
build_thread_sanitized
run_thread_sanitized_suite
