#!/usr/bin/env bash
# Runs every test program of a build folder whole, once, several at a time. ctest runs each case in
# a process of its own, which hides a case that leaves the engine's state behind for the next one;
# here every case of a program runs after the others in one process. Needs the build that
# scripts/test.sh makes (or the folder given). Fails when a program fails or none is found.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cd "$build"
shopt -s nullglob
programs=(*_test)
if [ ${#programs[@]} -eq 0 ]; then
  echo "test-whole: no test program in $build" >&2
  exit 1
fi
# What ctest gives every test: the offscreen video driver, the silent audio driver, the test cache
# and configuration folders.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CACHE_HOME="$PWD/test-cache" XDG_CONFIG_HOME="$PWD/test-config"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export logs
run_whole () {
  if timeout 900 "./$1" >"$logs/$1.log" 2>&1; then
    echo "test-whole: $1 passed"
  else
    echo "test-whole: $1 failed when run whole:"
    tail -n 80 "$logs/$1.log"
    return 1
  fi
}
export -f run_whole
if printf '%s\n' "${programs[@]}" | xargs -P "$(nproc)" -n 1 bash -c 'run_whole "$0"'; then
  echo "test-whole: all ${#programs[@]} test programs passed run whole"
else
  echo "test-whole: some test programs failed run whole" >&2
  exit 1
fi
