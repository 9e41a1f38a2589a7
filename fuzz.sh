#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs them:
#   ./fuzz.sh                   every target, 60 seconds each
#   ./fuzz.sh TARGET [SECONDS]  one target (fuzz/TARGET_fuzz.cpp), or several
#                               named with commas between them
#   ./fuzz.sh all SECONDS       every target for SECONDS each
#   ./fuzz.sh --build           build only
#   ./fuzz.sh --replay [TARGET] build, then run every target (or those named)
#                               once over its stored corpus, with the limits
#                               below and writing nothing: what CI runs
#   ./fuzz.sh --merge [TARGET]  shrink the stored corpora to the inputs that
#                               reach new code (named inputs, the seeds and
#                               the failures, are always kept)
# New inputs that reach new code are kept in tests/data/fuzz/TARGET/; an
# input that fails is kept there too (crash-..., leak-..., timeout-...) so
# the replay tests of the normal build run it from then on. The fuzzer works
# in a scratch folder of its own (it deletes inputs there as it shrinks
# them); what it found is moved into the stored corpus when the target ends,
# each file under its final name at once, so a test run in the same checkout
# never sees a file vanish or half written. Targets run one after another,
# one process each (TEXTWORK_FUZZ_JOBS=N runs N at once); TEXTWORK_JOBS=N
# bounds the build. Every run holds each
# input to 512 MB of memory, in all and in one allocation: a reader's memory
# is bounded by what its input holds, so an input that needs more is a fault.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "clang is missing; run as root or install clang" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang
fi

export CCACHE_BASEDIR="$here" CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_NOHASHDIR=1
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"
# Without precompiled headers: every unit then compiles with what it
# includes itself, so one that leans on a header the others' precompiled
# header brings fails here (CI builds this); with clang the build takes
# about as long. A build folder made with them is configured again.
if [ ! -f "$build/build.ninja" ] || ! grep -q '^CMAKE_DISABLE_PRECOMPILE_HEADERS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DTEXTWORK_FUZZ=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_FUZZ=-O1" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
fi
targets=$(cd "$here/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
if [ "${1-}" = "--build" ]; then
  cmake --build "$build" --parallel "${TEXTWORK_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' $targets)
  exit 0
fi
merge=0
replay=0
if [ "${1-}" = "--merge" ]; then
  merge=1
  shift
elif [ "${1-}" = "--replay" ]; then
  replay=1
  shift
fi
chosen=${1:-all}
seconds=${2:-60}
if [ "$chosen" != all ]; then
  for c in ${chosen//,/ }; do
    if ! echo "$targets" | grep -qx "$c"; then
      echo "unknown target $c; targets: $(echo $targets)" >&2
      exit 2
    fi
  done
  targets=${chosen//,/ }
fi
cmake --build "$build" --parallel "${TEXTWORK_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' $targets)

# Many readers take their input from a file and some save settings as they
# read: on a memory file system that costs no disk flushes.
if [ -z "${TMPDIR-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# The memory freed lately that AddressSanitizer holds back to catch a use
# after free counts in the process's memory: 32 MB of it (not its default
# 256), so the limit is what an input takes.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=32"
# A target's leak suppressions: its own tests/sanitize/fuzz_TARGET.supp where
# it keeps memory of outside libraries past its end (as its replay test
# reads them, see fuzz/CMakeLists.txt), else the suite's.
leak_options() {
  local own="$here/tests/sanitize/fuzz_$1.supp"
  [ -f "$own" ] || own="$here/tests/sanitize/leaks.supp"
  echo "suppressions=$own:print_suppressions=0"
}
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Copies every file of FROM that TO lacks into TO, each written under a
# temporary name and renamed, so a reader of TO sees it whole or not at all.
publish() {
  local from=$1 to=$2 f n
  for f in "$from"/*; do
    [ -f "$f" ] || continue
    n=$(basename "$f")
    [ -e "$to/$n" ] && continue
    cp "$f" "$to/.$n.part" && mv -f "$to/.$n.part" "$to/$n"
  done
}
limits="-rss_limit_mb=512 -malloc_limit_mb=512"
status=0
if [ $merge -eq 1 ]; then
  for t in $targets; do
    corpus="$here/tests/data/fuzz/$t"
    merged=$(mktemp -d)
    if LSAN_OPTIONS=$(leak_options "$t") "$build/fuzz/fuzz_$t" -merge=1 -timeout=20 $limits "$merged" "$corpus" >"$build/merge_$t.log" 2>&1; then
      before=$(ls "$corpus" | wc -l)
      # The kept inputs go in first; then the SHA-1-named inputs (libFuzzer's
      # names) that the merge did not keep go.
      publish "$merged" "$corpus"
      for f in "$corpus"/*; do
        n=$(basename "$f")
        if [[ $n =~ ^[0-9a-f]{40}$ ]] && [ ! -e "$merged/$n" ]; then rm -f "$f"; fi
      done
      echo "$t: $before -> $(ls "$corpus" | wc -l) inputs"
    else
      echo "$t: merge failed, see $build/merge_$t.log" >&2
      status=1
    fi
    rm -rf "$merged"
  done
  exit $status
fi
# Runs one target once over every input of its stored corpus: -runs=0 reads
# and runs the corpus and makes no input of its own, and a failing input is
# written beside the log, so nothing is written in the checkout. A failure's
# report goes to the output whole, for a CI log.
replay_target() {
  local t=$1 log="$build/replay_$t.log"
  if LSAN_OPTIONS=$(leak_options "$t") "$build/fuzz/fuzz_$t" -runs=0 $limits -timeout=20 \
      -artifact_prefix="$build/replay_$t-" "$here/tests/data/fuzz/$t" >"$log" 2>&1; then
    echo "$t: $(ls "$here/tests/data/fuzz/$t" | wc -l) inputs replayed"
  else
    { echo "== $t: FAILED"; grep -v -e '^INFO:' -e '^#' "$log"; } >&2
    return 1
  fi
}
# Runs one target; its report (and the last line of coverage) is printed
# whole once it ends, so targets that run side by side do not mix lines.
run_target() {
  local t=$1 corpus log scratch max_len failed=0
  corpus="$here/tests/data/fuzz/$t"
  mkdir -p "$corpus"
  log="$build/fuzz_$t.log"
  # libFuzzer writes new inputs into its first folder only and reads the
  # stored corpus from the second.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$t-XXXXXX")
  # Whole documents and archives of them are larger than one list.
  max_len=65536
  [ "$t" = documents ] && max_len=262144
  if ! LSAN_OPTIONS=$(leak_options "$t") "$build/fuzz/fuzz_$t" "$scratch" "$corpus" -max_total_time="$seconds" $limits -timeout=20 \
      -max_len="$max_len" -artifact_prefix="$scratch/" -print_final_stats=1 >"$log" 2>&1; then
    failed=1
  fi
  publish "$scratch" "$corpus"
  rm -rf "$scratch"
  {
    echo "== $t ($seconds s)"
    [ $failed -eq 0 ] || echo "   FAILED: see $log; the input is kept in $corpus"
    # Executions, coverage (edges and features) and corpus at the end.
    grep -E '^#[0-9]+.*cov:' "$log" | tail -1 || true
  }
  return $failed
}
# TEXTWORK_FUZZ_JOBS=N runs N targets side by side (1 unless set; a replay
# takes one per core unless set).
run=run_target
jobs=${TEXTWORK_FUZZ_JOBS:-1}
if [ $replay -eq 1 ]; then
  run=replay_target
  jobs=${TEXTWORK_FUZZ_JOBS:-$(nproc)}
fi
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  $run "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
