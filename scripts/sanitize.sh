#!/usr/bin/env bash
# Builds the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (QUARN_SANITIZE)
# in build-san/ and runs them: any memory error or undefined behaviour fails its test, and so does
# a leak while the leak check is on.
# usage: [QUARN_LEAK_CHECK=0] scripts/sanitize.sh   (the leak check is on unless this says 0)
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the jobs, as for test.sh (default: nproc).
# The OpenGL driver's own leaks are suppressed by tests/lsan.supp. The driver libraries are
# preloaded so they stay loaded until the leak check at exit: unloaded, their frames would have no
# module name for the suppressions to match.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-san
leaks=${QUARN_LEAK_CHECK:-1}
bash scripts/install-deps.sh --tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON -DQUARN_BUILD_TESTS=ON \
  -DQUARN_BUILD_PRODUCTION=ON -DQUARN_BUILD_FUZZERS=OFF
# The build runs the sanitized player and tool to make the sample production: no leak check there.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

lib=/usr/lib/x86_64-linux-gnu
driver=()
for file in "$lib/libglapi.so.0" "$lib/libEGL_mesa.so.0" "$lib/dri/swrast_dri.so"; do
  [ -e "$file" ] && driver+=("$file")
done
export LD_PRELOAD="${driver[*]}${LD_PRELOAD:+ $LD_PRELOAD}"
export ASAN_OPTIONS="detect_leaks=$leaks:verify_asan_link_order=0:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
echo "sanitize: leak check $([ "$leaks" = 0 ] && echo off || echo on)"
ctest --test-dir "$build" --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900 --no-tests=error
