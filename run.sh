#!/usr/bin/env bash
# Starts one of the suite's programs, first installing what is missing and
# building the libraries and the programs (not the tests; see setup.sh):
#   ./run.sh PROGRAM [ARGS...]   PROGRAM in any case: Formatmill, formatmill
#   ./run.sh                     lists the programs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# A program is a folder of programs/ with a main.cpp; its window's name is the
# folder's name with a capital.
names=()
for d in "$here"/programs/*/; do
  d=${d%/}
  [ -f "$d/main.cpp" ] && names+=("$(basename "$d")")
done
usage() {
  echo "usage: ./run.sh PROGRAM [ARGS...]" >&2
  echo "programs:" >&2
  for n in "${names[@]}"; do echo "  ${n^}" >&2; done
  echo "The first start builds the suite's libraries and programs; later starts take seconds." >&2
}
if [ $# -lt 1 ]; then
  usage
  exit 2
fi
name=${1,,}; shift
found=
for n in "${names[@]}"; do [ "$n" = "$name" ] && found=1; done
if [ -z "$found" ]; then
  echo "No program is called \"$name\"." >&2
  usage
  exit 2
fi

export TEXTWORK_BUILD_TARGET=programs
source "$here/setup.sh"
exec "$build/programs/$name" "$@"
