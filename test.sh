#!/usr/bin/env bash
# Sets the suite up (see setup.sh) and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
