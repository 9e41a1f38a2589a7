#!/usr/bin/env bash
# Installs what a new Debian 12 machine lacks, then configures and builds the
# suite in build/. Sourced by run.sh and test.sh; a second run rebuilds only
# what changed. TEXTWORK_BUILD_TARGET names what to build (everything unless
# set; run.sh builds only the programs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-speech-dev qt6-speech-flite-plugin qt6-declarative-dev
  libxkbcommon-dev libicu-dev zlib1g-dev libminizip-dev libpoppler-cpp-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev xvfb zip unzip unrtf wamerican
  # The concordance benchmark's peer, and GNU time, which reads a peer's
  # own peak memory.
  ripgrep time
)
# test.sh adds the packages only the tests use (independent workbook readers
# and writers) before sourcing this file.
packages+=("${test_packages[@]+"${test_packages[@]}"}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing; run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export CCACHE_BASEDIR="$here"
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_NOHASHDIR=1
# test.sh --sanitize builds in a folder of its own with options of its own;
# TEXTWORK_JOBS bounds the build on a shared machine.
build="${TEXTWORK_BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "${TEXTWORK_JOBS:-$(nproc)}" --target "${TEXTWORK_BUILD_TARGET:-all}"
