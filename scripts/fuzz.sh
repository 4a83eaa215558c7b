#!/usr/bin/env bash
# Builds the readers' fuzz harnesses (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a while from its stored corpus in tests/fuzz/corpus/NAME. The stored corpus is
# copied, not changed. Exits 1 when a harness finds a crash, a timeout or an oversized allocation;
# the input is in build-fuzz/findings/NAME/ and belongs in the stored corpus once the reader is mended.
# usage: scripts/fuzz.sh [SECONDS_PER_HARNESS]   (default 30; CI runs it so)
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz
bash scripts/install-deps.sh --tests
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUARN_BUILD_FUZZERS=ON -DQUARN_BUILD_TESTS=OFF \
    -DQUARN_BUILD_PRODUCTION=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Inputs a round. Every harness runs with leak detection on: a reader frees what it refused, and
# the harness releases what a reader handed out.
harnesses="archive:50000 timeline:50000 envelope:50000 lwo:2000 scene:2000 clip:50000 image:100000"
rm -rf "$build/corpus" "$build/findings"
failed=()
passed=0
for entry in $harnesses; do
    name=${entry%%:*}
    runs=${entry#*:}
    mkdir -p "$build/corpus/$name"
    cp tests/fuzz/corpus/"$name"/* "$build/corpus/$name/"
    if tests/fuzz/run-fuzzer.sh "$build" "$name" "$seconds" "$runs"; then
        passed=$((passed + 1))
        echo "fuzz $name: $(awk '/^Done [0-9]+ runs/ {s += $2} END {print s + 0}' "$build/findings/$name.log") inputs in ${seconds} s, no finding"
    else
        failed+=("$name")
        echo "fuzz $name: FINDING in $build/findings/$name/"
        ls "$build/findings/$name/"
        tail -40 "$build/findings/$name.log"
    fi
done
echo "fuzz: ${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
