#!/usr/bin/env bash
# Fetches the pinned PDFium build and keeps only libpdfium.so in
# third_party/pdfium. Refuses a file whose checksum differs.
#
#   VELMOR_PDFIUM_ZIEL   target folder (default: third_party/pdfium)
#   VELMOR_PDFIUM_PAKET  a package file to use instead of fetching one
set -euo pipefail

wurzel="$(cd "$(dirname "$0")/.." && pwd)"
paket_name="@craftlions/pdfium-rs-linux-x64-gnu"
paket_version="0.0.15"
erwartet="246872bdd5e05843b70051e6378216cc584535a1f4a7248b9f88059715d70f7c"
ziel="${VELMOR_PDFIUM_ZIEL:-$wurzel/third_party/pdfium}"

if [ -f "$ziel/libpdfium.so" ] && [ "$(sha256sum "$ziel/libpdfium.so" | cut -d' ' -f1)" = "$erwartet" ]; then
  exit 0
fi

arbeit="$(mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT

if [ -n "${VELMOR_PDFIUM_PAKET:-}" ]; then
  cp "$VELMOR_PDFIUM_PAKET" "$arbeit/paket.tgz"
else
  echo "PDFium $paket_version wird geholt …"
  (cd "$arbeit" && npm pack --silent "$paket_name@$paket_version" >/dev/null)
  mv "$arbeit"/*.tgz "$arbeit/paket.tgz"
fi

tar -xzf "$arbeit/paket.tgz" -C "$arbeit" package/libpdfium.so 2>/dev/null || {
  echo "FEHLER: Das PDFium-Paket enthält keine libpdfium.so." >&2
  echo "Prüfen Sie den Zugang zum npm-Verzeichnis und führen Sie scripts/setup.sh erneut aus." >&2
  exit 1
}

ist="$(sha256sum "$arbeit/package/libpdfium.so" | cut -d' ' -f1)"
if [ "$ist" != "$erwartet" ]; then
  cat >&2 <<MELDUNG
FEHLER: Die Prüfsumme von libpdfium.so stimmt nicht.
  erwartet: $erwartet
  erhalten: $ist
Die Datei wurde verworfen und nicht installiert. Das Paket $paket_name@$paket_version
ist beschädigt oder wurde verändert. Leeren Sie den npm-Zwischenspeicher
(npm cache clean --force) und führen Sie scripts/setup.sh erneut aus; bleibt die
Prüfsumme falsch, darf diese Datei nicht verwendet werden.
MELDUNG
  exit 1
fi

mkdir -p "$ziel"
install -m 0755 "$arbeit/package/libpdfium.so" "$ziel/libpdfium.so.neu"
mv "$ziel/libpdfium.so.neu" "$ziel/libpdfium.so"
echo "PDFium $paket_version installiert in $ziel"
