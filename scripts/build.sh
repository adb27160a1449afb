#!/usr/bin/env bash
# Configures and builds into build/ (ccache when present).
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$wurzel"
export CCACHE_NOHASHDIR=1
cmake -S "$wurzel" -B "$wurzel/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$wurzel/build" -j"${VELMOR_JOBS:-$(nproc)}"
