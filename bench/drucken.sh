#!/usr/bin/env bash
# Printing a manual as the user waits for it: texlive-en.pdf at 300 dpi in
# grey through a private CUPS until the printer holds the job, beside
# pdftoppm rendering the same at the same resolution, in the same run; `lp`
# of the file is the floor. The printing set-up is the real-printing test's
# (a network namespace of its own, needs root or sudo). Prints every round
# and the median of the per-round ratios.
#
#   bench/drucken.sh [ROUNDS]   (after scripts/build.sh)
set -u
cd "$(dirname "$0")/.."
runden="${1:-5}"
programm=build/bin/tests_host
[ -x "$programm" ] || { echo "$programm fehlt: erst scripts/build.sh"; exit 1; }
verhaeltnisse=()
for ((i = 1; i <= runden; i++)); do
  zeile="$(tests/skripte/drucken_test.sh "$programm" --messen 2>&1 | grep '^Handbuch:')"
  [ -n "$zeile" ] || { echo "Runde $i: keine Messung (Drucktest übersprungen?)"; exit 1; }
  echo "$zeile"
  verhaeltnisse+=("$(sed -n 's/.*(\([0-9.]*\)x).*/\1/p' <<<"$zeile")")
done
printf '%s\n' "${verhaeltnisse[@]}" | sort -n |
  awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2;
        printf "Median der Verhältnisse zu pdftoppm: %.2fx über %d Runden\n", m, NR }'
