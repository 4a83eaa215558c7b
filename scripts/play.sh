#!/usr/bin/env bash
# Installs the dependencies, builds Quarn and the sample production, and plays it.
# With no display the player runs headless and prints its progress and frame statistics.
# It sets every cache option it relies on and leaves the tests' option as the folder has it, so
# test.sh in the same build folder still builds and runs every test afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_PRODUCTION=ON -DQUARN_BUILD_FUZZERS=OFF
cmake --build build -j"$(nproc)" --target quarn production
exec build/quarn --no-dialog build/production/demo.dat "$@"
