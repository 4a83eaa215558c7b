#!/bin/sh
# Runs one harness for a bounded time in rounds of a bounded number of inputs, with LeakSanitizer
# on: a reader that keeps anything of an input it refused, or a harness that does not release what
# a reader handed out, is a finding ("leak-*").
# usage: run-fuzzer.sh BUILD NAME SECONDS [RUNS_PER_ROUND]   e.g. run-fuzzer.sh build-fuzz lwo 600 2000
# Extra libFuzzer flags come from FUZZ_FLAGS (e.g. "-len_control=0" to reach large inputs at once,
# where readers that cost more than linear time show up as timeouts).
# The corpus grows in BUILD/corpus/NAME; crashes, timeouts and large allocations go to BUILD/findings/NAME.
# Exits 1 when there is such a finding, 0 otherwise.
set -u
build=$(cd "$1" && pwd)
name=$2
seconds=$3
runs=${4:-50000}
here=$(cd "$(dirname "$0")" && pwd)
dict=
[ -f "$here/$name.dict" ] && dict="-dict=$here/$name.dict"
mkdir -p "$build/findings/$name" "$build/corpus/$name"
cd "$build/findings/$name"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$here/../lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$(( $(date +%s) + seconds ))
round=0
while [ "$(date +%s)" -lt "$end" ]; do
    left=$(( end - $(date +%s) ))
    "$build/${name}_fuzz" -runs="$runs" -max_total_time="$left" -timeout=2 -rss_limit_mb=3072 \
        -malloc_limit_mb=256 -max_len=262144 $dict ${FUZZ_FLAGS:-} "$build/corpus/$name" >> "../$name.log" 2>&1
    round=$((round + 1))
done
echo "$name: $round rounds" >> "../$name.log"
for finding in crash-* timeout-* oom-* leak-*; do
    [ -e "$finding" ] && exit 1
done
exit 0
