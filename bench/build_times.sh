#!/usr/bin/env bash
# Measures what a new machine and CI pay for a build: a clean build and full
# test run in a fresh clone with an empty compiler cache, then a build of a
# second fresh clone in another folder with that cache warm. Prints the
# times in seconds and how many compiles the warm build could not take from
# the cache (0 means no source was compiled again).
#   bench/build_times.sh [JOBS]    (default: the machine's core count)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export CCACHE_DIR="$work/ccache"
export CCACHE_BASEDIR
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen

configure_and_build() {
  local tree=$1
  CCACHE_BASEDIR=$tree
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$tree/build" --parallel "$jobs" >/dev/null
}

seconds_of() {
  local start=$SECONDS
  "$@"
  echo $((SECONDS - start))
}

git clone -q "$here" "$work/first"
git clone -q "$here" "$work/second"

ccache -z >/dev/null
clean_build=$(seconds_of configure_and_build "$work/first")
test_run=$(seconds_of bash -c "cd '$work/first/build' && ctest --parallel '$jobs' --timeout 600 >'$work/ctest.log' 2>&1 || true")
tail -n 3 "$work/ctest.log"

ccache -z >/dev/null
warm_build=$(seconds_of configure_and_build "$work/second")
misses=$(ccache --print-stats | awk -F'\t' '$1 == "cache_miss" {print $2}')

echo "jobs: $jobs"
echo "clean build: ${clean_build} s"
echo "full test run: ${test_run} s"
echo "clean build and tests: $((clean_build + test_run)) s"
echo "warm-cache build of a clone in another folder: ${warm_build} s, compiles not served by the cache: ${misses:-unknown}"
