#!/usr/bin/env bash
# The PDFium fetch refuses a library whose checksum differs, says what to
# do, and installs nothing.
set -u
wurzel="$(cd "$(dirname "$0")/../.." && pwd)"
arbeit="$(mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT

mkdir -p "$arbeit/package"
echo "keine echte Bibliothek" > "$arbeit/package/libpdfium.so"
tar -czf "$arbeit/falsch.tgz" -C "$arbeit" package

ausgabe="$(VELMOR_PDFIUM_ZIEL="$arbeit/ziel" VELMOR_PDFIUM_PAKET="$arbeit/falsch.tgz" \
  bash "$wurzel/scripts/pdfium_holen.sh" 2>&1)"
code=$?
fehler=0
if [ "$code" -eq 0 ]; then echo "FAIL: falsche Prüfsumme wurde angenommen"; fehler=1; fi
if ! grep -q "Prüfsumme von libpdfium.so stimmt nicht" <<<"$ausgabe"; then echo "FAIL: Meldung fehlt: $ausgabe"; fehler=1; fi
if ! grep -q "scripts/setup.sh erneut" <<<"$ausgabe"; then echo "FAIL: Hinweis zum Vorgehen fehlt"; fehler=1; fi
if [ -e "$arbeit/ziel/libpdfium.so" ]; then echo "FAIL: Datei wurde trotzdem installiert"; fehler=1; fi

# A package without the library is refused as well.
mkdir -p "$arbeit/leer/package" && echo x > "$arbeit/leer/package/README.md"
tar -czf "$arbeit/leer.tgz" -C "$arbeit/leer" package
if VELMOR_PDFIUM_ZIEL="$arbeit/ziel" VELMOR_PDFIUM_PAKET="$arbeit/leer.tgz" bash "$wurzel/scripts/pdfium_holen.sh" >/dev/null 2>&1; then
  echo "FAIL: Paket ohne Bibliothek wurde angenommen"; fehler=1
fi

if [ "$fehler" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$fehler"
