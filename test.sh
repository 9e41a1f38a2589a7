#!/usr/bin/env bash
# Sets the suite up (see setup.sh) and runs every test:
#   ./test.sh [CTEST-ARGS...]             the normal build in build/
#   ./test.sh --sanitize [CTEST-ARGS...]  every test built with AddressSanitizer
#                                         and UndefinedBehaviorSanitizer in
#                                         build-sanitize/; any report fails
# TEXTWORK_JOBS=N bounds the build to N jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Independent readers and writers the workbook tests check our files against;
# pdfinfo and pdftotext read back the pages the printing tests print.
test_packages=(python3-olefile python3-xlrd python3-xlwt libreoffice-calc-nogui poppler-utils)
if [ "${1-}" = "--sanitize" ]; then
  shift
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  export TEXTWORK_BUILD_DIR="$here/build-sanitize"
  # The test programs run while building (to list their tests), so the
  # sanitizers' settings hold for the build as well as for ctest.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/sanitize/leaks.supp:print_suppressions=0"
  if [ ! -f "$TEXTWORK_BUILD_DIR/build.ninja" ]; then
    # -O1 keeps the build quick and the reports' stacks readable.
    cmake -S "$here" -B "$TEXTWORK_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
      "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1" "-DCMAKE_CXX_FLAGS=$flags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags"
  fi
fi
source "$here/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
