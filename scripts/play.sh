#!/usr/bin/env bash
# Installs what building and playing need, builds Quarn and the sample production, and plays it.
# With no display the player runs headless and prints its progress and frame statistics.
# A fresh build folder is configured without the tests (their packages come with test.sh); an
# existing one keeps the tests' option as it has it, so test.sh in the same folder still builds
# and runs every test afterwards. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
tests=()
[ -f build/CMakeCache.txt ] || tests=(-DQUARN_BUILD_TESTS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_PRODUCTION=ON -DQUARN_BUILD_FUZZERS=OFF "${tests[@]}"
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target quarn production
exec build/quarn --no-dialog build/production/demo.dat "$@"
