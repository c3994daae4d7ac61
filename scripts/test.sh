#!/bin/sh
# Installs the dependencies, builds everything and runs the whole test suite under a
# virtual X server (Mesa's llvmpipe gives the OpenGL 4.5 core context the tests need).
# End-to-end tests start further X servers of their own.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600
