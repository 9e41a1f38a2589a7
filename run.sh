#!/usr/bin/env bash
# Sets the suite up (see setup.sh) and starts one of its programs:
#   ./run.sh PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/setup.sh"
programs=$(cd "$here/programs" && for d in */; do [ -f "$d/main.cpp" ] && echo "${d%/}"; done | tr '\n' ' ')
if [ $# -lt 1 ] || [ ! -x "$here/build/programs/$1" ]; then
  if [ -z "$programs" ]; then
    echo "No program is built yet." >&2
  else
    echo "usage: ./run.sh PROGRAM [ARGS...]; programs: $programs" >&2
  fi
  exit 2
fi
name=$1; shift
exec "$here/build/programs/$name" "$@"
