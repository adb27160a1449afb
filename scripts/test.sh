#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"
"$wurzel/scripts/setup.sh"
"$wurzel/scripts/build.sh"
cd "$wurzel/build"
ctest --output-on-failure -j"${VELMOR_JOBS:-$(nproc)}"
