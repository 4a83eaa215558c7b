#!/usr/bin/env bash
# Installs what building and testing need, builds Quarn with its tests and the sample production,
# and runs the tests. Every cache option the tests rely on is set here, whatever an earlier
# configure left in build/; a run that finds no test fails. The summary names every test that
# skipped and why (only what this machine lacks skips a test).
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the build's and the tests' jobs (default:
# nproc); extra arguments go to ctest (e.g. -R PATTERN).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_PRODUCTION=ON \
  -DQUARN_BUILD_FUZZERS=OFF
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
status=0
ctest --test-dir build --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 600 --no-tests=error "$@" \
  || status=$?
# A skipped test's reason is the line after Google Test's "FILE:LINE: Skipped" in its output.
log=build/Testing/Temporary/LastTest.log
[ ! -f "$log" ] || awk '/^\[ RUN      \] / { name = $4 }
     skipped { print "skipped: " name ": " $0; skipped = 0; count++ }
     /: Skipped$/ { skipped = 1 }
     END { print "tests skipped: " count + 0 }' "$log"
exit $status
