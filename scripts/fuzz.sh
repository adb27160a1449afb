#!/usr/bin/env bash
# Fuzzes the PDF reader and writer and the channel codec by hand; never
# part of CI.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Builds tests/fuzz/ alone with clang, libFuzzer and AddressSanitizer (plus
# UndefinedBehaviorSanitizer) into build-fuzz/, then runs each target (all
# *_fuzz.cpp by default) over a working corpus grown from its seeds in
# tests/fuzz/korpus/<target>/. Findings land in build-fuzz/funde/<target>/:
# turn each into a seed there and a test in tests/data/.
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"
bau="$wurzel/build-fuzz"
sekunden="${1:-60}"
[ $# -gt 0 ] && shift

CC=clang CXX=clang++ cmake -S "$wurzel/tests/fuzz" -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bau" -j"${VELMOR_JOBS:-$(nproc)}"

ziele=("$@")
if [ ${#ziele[@]} -eq 0 ]; then
  for quelle in "$wurzel"/tests/fuzz/*_fuzz.cpp; do
    name="$(basename "$quelle" .cpp)"
    ziele+=("${name%_fuzz}")
  done
fi

for ziel in "${ziele[@]}"; do
  mkdir -p "$bau/korpus/$ziel" "$bau/funde/$ziel"
  echo "== $ziel: $sekunden s"
  "$bau/${ziel}_fuzz" "$bau/korpus/$ziel" "$wurzel/tests/fuzz/korpus/$ziel" \
    -dict="$wurzel/tests/fuzz/pdf.dict" -max_total_time="$sekunden" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$bau/funde/$ziel/" 2>&1 | tail -n 15
done
