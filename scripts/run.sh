#!/usr/bin/env bash
# Sets up, builds and starts Velmor PDF. Arguments go to the program.
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"
"$wurzel/scripts/setup.sh"
"$wurzel/scripts/build.sh"
exec "$wurzel/build/bin/velmor_pdf" "$@"
