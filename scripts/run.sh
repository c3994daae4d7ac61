#!/bin/sh
# Installs the dependencies, builds the editor and starts it from build/bin, where
# ../resource and ../textures hold its assets.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build/bin
exec ./app
