#!/usr/bin/env bash
# Writes app/code_reihenfolge.txt: the functions of libapp.so that starting
# the program and opening a document run, which the link lays out side by
# side at the front of the library. By hand, after larger changes to the
# open or the editor's frame; never part of CI. Needs valgrind.
#
#   scripts/code_reihenfolge.sh [build folder, default build]
#
# Runs the open benchmark's child (the program as it opens a file named on
# its command line) under callgrind on a TeX manual and, where the
# benchmarks built it already, on their large file, and lists every function
# of libapp.so that ran, by its section name.
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"
bau="${1:-$wurzel/build}"
ziel="$wurzel/app/code_reihenfolge.txt"
arbeit="$(mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT

command -v valgrind >/dev/null || { echo "valgrind fehlt" >&2; exit 1; }
cmake --build "$bau" --target bench_oeffnen_echt

dateien=()
for pdf in /usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf \
           "$HOME/.cache/velmor-bench/handbuecher-1036.pdf"; do
  [ -f "$pdf" ] && dateien+=("$pdf")
done
[ ${#dateien[@]} -gt 0 ] || { echo "keine Datei zum Öffnen gefunden" >&2; exit 1; }

n=0
for pdf in "${dateien[@]}"; do
  n=$((n + 1))
  QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$arbeit/lauf$n.cg" \
    "$bau/bin/bench_oeffnen_echt" --kind "$pdf" 0 0 >/dev/null 2>&1
done

python3 - "$ziel" "$arbeit"/lauf*.cg <<'EOF'
import re, sys

ziel, laeufe = sys.argv[1], sys.argv[2:]
namen = set()
for lauf in laeufe:
    objekte, funktionen, objekt = {}, {}, ''
    with open(lauf, errors='replace') as f:
        for zeile in f:
            zeile = zeile.rstrip('\n')
            m = re.match(r'^(ob|cob)=\((\d+)\)(?: (.*))?$', zeile)
            if m:
                art, nummer, name = m.groups()
                if name:
                    objekte[nummer] = name
                if art == 'ob':
                    objekt = objekte.get(nummer, '')
                continue
            m = re.match(r'^(fn|cfn)=\((\d+)\)(?: (.*))?$', zeile)
            if m:
                art, nummer, name = m.groups()
                if name:
                    funktionen[nummer] = name
                if art == 'fn' and objekt.endswith('/libapp.so'):
                    namen.add(re.sub(r"'\d+$", '', funktionen.get(nummer, '')))

abschnitte = set()
for name in namen:
    if not name.startswith('_Z'):
        continue  # no symbol (an address) or a C function, of which there are few
    if name.endswith('.cold'):
        abschnitte.add('.text.unlikely.' + name[:-len('.cold')])
    else:
        abschnitte.add('.text.' + name)
with open(ziel, 'w') as f:
    f.write('# Functions run at the start and the open of a document, laid out side by\n'
            '# side at the front of the library (app/CMakeLists.txt); written by\n'
            '# scripts/code_reihenfolge.sh.\n')
    for a in sorted(abschnitte):
        f.write(a + '\n')
print(f'{len(abschnitte)} Funktionen in {ziel}')
EOF
