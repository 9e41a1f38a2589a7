#!/usr/bin/env bash
# Sets the suite up (see setup.sh) and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Independent readers and writers the workbook tests check our files against;
# pdfinfo and pdftotext read back the pages the printing tests print.
test_packages=(python3-olefile python3-xlrd python3-xlwt libreoffice-calc-nogui poppler-utils)
source "$here/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
