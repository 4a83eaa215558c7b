#!/usr/bin/env bash
# Installs the dependencies, builds Quarn with its tests and the sample production, runs the tests.
# Every cache option the tests rely on is set here, whatever an earlier configure left in build/;
# a run that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_PRODUCTION=ON \
  -DQUARN_BUILD_FUZZERS=OFF
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 --no-tests=error
